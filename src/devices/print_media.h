#pragma once
// The paper a printer offers and the page a printout gets on it.
//
// A printer's driver offers fixed sizes (a receipt printer's "80 x 210 mm",
// an office printer's A4) and often a range of custom sizes. A receipt
// printer's sizes are all as wide as its roll, which is what a receipt should
// fill; a label printer's labels are what they are. Sizes are in millimetres.

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace velstra {

struct MediaSize {
    QString keyword;  // what the printer calls it, handed back with the job
    QSizeF size;
};

struct MediaRange {
    QSizeF smallest;
    QSizeF largest;
};

struct PrinterMedia {
    QList<MediaSize> sizes;
    std::optional<MediaRange> custom;
    // What the printer cannot print on round the edge of the paper.
    QMarginsF margins;

    // The width of the printer's roll: its widest paper when that is no wider
    // than a receipt roll gets (58, 80, 112 mm); none for sheet printers and for
    // drivers that report nothing.
    std::optional<double> rollWidth() const;
};

// A roll wider than this is a sheet printer's paper, not a receipt roll.
inline constexpr double kWidestRoll = 120.0;

// The page a printout is printed on, and what the job asks the printer for.
struct PageChoice {
    QSizeF page;
    // The media keyword of the job: a fixed size's, "custom_WxLmm_WxLmm" for a
    // custom size, empty when the printer reported no paper at all.
    QString media;
};

// The page for a printout whose layout needs `layout` and whose widest text
// line ends at textWidth (both in millimetres, the printer's margins included).
// On a roll (onRoll: receipts and pickup tickets) the page is as wide as the
// roll; it is never narrower than the text. A custom size is used where the
// driver allows one; otherwise the nearest fixed size that holds the page, and
// failing that the widest and then longest one.
PageChoice choosePage(const PrinterMedia& media, const QSizeF& layout, double textWidth,
                      bool onRoll);

// "custom_58x131.25mm_58x131.25mm": the keyword of a custom size.
QString customMediaKeyword(const QSizeF& size);

}  // namespace velstra
