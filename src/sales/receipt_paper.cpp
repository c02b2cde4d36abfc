/*
 * Sets a device to a hand-fed user-defined paper size kept in tenths, and turns that stored size
 * back into millimetres for page layout.
 */
#include "sales/receipt_paper.h"

namespace velstra {

void SetReceiptPaper(DeviceSettings& settings, int width, int length) {
    settings.paperSize = kUserDefinedPaper;
    settings.paperLength = length * 10;
    settings.paperWidth = width * 10;
    settings.fields |= kPaperSizeField | kPaperLengthField | kPaperWidthField;
    settings.defaultSource = kManualFeed;
}

QSizeF pageSizeMillimetres(const DeviceSettings& settings) {
    const double widthUnits = settings.paperWidth / 10.0;
    // The page is one kLinePitch longer than the paper, so a length of 800 is stored as 8000 and
    // read back as 800 plus kLinePitch.
    const double lengthUnits = settings.paperLength / 10.0 + kLinePitch;
    return QSizeF(widthUnits / kLayoutUnitsPerMillimetre, lengthUnits / kLayoutUnitsPerMillimetre);
}

}  // namespace velstra
