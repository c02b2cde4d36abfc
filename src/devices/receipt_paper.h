#pragma once
// The paper of a printout: the printer's device-settings record that
// SetReceiptPaper fills in, and the page a print job gets from it.
//
// Layout units. Every position of a printout (x, y and the width and length
// arguments of SetReceiptPaper) counts in dots of a 203.2 dpi thermal head:
// eight units to the millimetre. At that size the layouts fit their fonts (a
// 10 pt line is 28 units high, the lines are 30 units apart), a receipt is
// 480 units = 60 mm wide, as a 58 mm roll, and a goods label 400 x 300 units =
// 50 x 37.5 mm. The print backend maps these units onto the real device with
// a scale, so a printout has the same size in millimetres on every driver
// (203, 300 or 600 dpi, a PDF file).

#include <QSizeF>

namespace velstra {

inline constexpr double kLayoutUnitsPerMillimetre = 8.0;
// Room a page keeps below its lowest text: the tallest font (16 pt) is 45 units
// high. A receipt's closing "-" sits at its length argument and needs it.
inline constexpr int kLastLineRoom = 50;

// The fields of a printer's device-settings record that a printout sets.
// Paper sizes count in tenths of a millimetre. The sizes are plain int: a
// basket of 80 lines makes a receipt length of 32800, past a 16-bit field.
struct DeviceSettings {
    // Mask of the members that hold a valid value.
    quint32 fields = 0;
    int paperSize = 0;
    int paperLength = 0;
    int paperWidth = 0;
    int defaultSource = 0;

    bool operator==(const DeviceSettings&) const = default;
};

// Mask bits of DeviceSettings::fields.
inline constexpr quint32 kPaperSizeField = 2;
inline constexpr quint32 kPaperLengthField = 4;
inline constexpr quint32 kPaperWidthField = 8;
inline constexpr quint32 kDefaultSourceField = 0x200;
// A paper size the record's width and length describe.
inline constexpr int kUserDefinedPaper = 256;
// Paper fed by hand.
inline constexpr int kManualFeed = 4;

// Sets a user-defined paper of width x length on the record: paper size 256,
// width and length times ten, the three size bits added to the mask, default
// source manual feed (its mask bit left as it was).
void SetReceiptPaper(DeviceSettings& settings, int width, int length);

// The page a print job gets from the record, in millimetres. The record holds
// ten times the layout's width and length arguments, and the layouts measure
// those arguments in layout units (a receipt's closing "-" sits at its length
// argument), so the page is width/10 x length/10 layout units, made longer
// where the printout draws a line at lastTextY that would not fit on it.
QSizeF pageSizeMillimetres(const DeviceSettings& settings, int lastTextY);

}  // namespace velstra
