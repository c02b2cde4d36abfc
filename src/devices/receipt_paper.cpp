/*
 * Stores a receipt's paper as a user-defined size in a device-settings record and reads it back as
 * a page in millimetres, made longer when text runs past the paper.
 */
#include "devices/receipt_paper.h"

#include <algorithm>

namespace velstra {

void SetReceiptPaper(DeviceSettings& settings, int width, int length) {
    settings.paperSize = kUserDefinedPaper;
    settings.paperLength = length * 10;
    settings.paperWidth = width * 10;
    settings.fields |= kPaperSizeField | kPaperLengthField | kPaperWidthField;
    settings.defaultSource = kManualFeed;
}

QSizeF pageSizeMillimetres(const DeviceSettings& settings, int lastTextY) {
    const double widthUnits = settings.paperWidth / 10.0;
    // Example: paperLength 6000 gives 600 units, and lastTextY 700 needs 750, so the page is 750 /
    // 8 = 93.75 mm long.
    const double lengthUnits =
        std::max(settings.paperLength / 10.0, double(lastTextY + kLastLineRoom));
    return QSizeF(widthUnits / kLayoutUnitsPerMillimetre, lengthUnits / kLayoutUnitsPerMillimetre);
}

}  // namespace velstra
