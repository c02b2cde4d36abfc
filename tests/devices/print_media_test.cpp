// The page a printout gets on a printer's paper.

#include "devices/print_media.h"

#include <gtest/gtest.h>

using namespace velstra;

namespace {

// Builds a fixed paper size whose keyword repeats width by length twice; fixed(80, 210) gives
// "custom_80x210mm_80x210mm", the form the cases below expect back.
MediaSize fixed(double width, double length) {
    return MediaSize{QStringLiteral("custom_%1x%2mm_%1x%2mm").arg(width).arg(length),
                     QSizeF(width, length)};
}

// An office printer: sheets and a wide custom range.
PrinterMedia sheets() {
    // Two fixed sheets plus a custom range from 12.7 mm square up to 3528 mm square, so any
    // receipt size fits as its own page.
    return PrinterMedia{{fixed(210, 297), fixed(216, 279)}, MediaRange{{12.7, 12.7}, {3528, 3528}}, {}};
}
// A 58 mm roll whose driver takes any length.
PrinterMedia roll58() {
    // The range's largest width is 58 mm, so custom lengths are allowed only at the roll's width.
    return PrinterMedia{{fixed(58, 210), fixed(58, 297)}, MediaRange{{25.4, 25.4}, {58, 3276}}, {}};
}
// An 80 mm roll whose driver knows fixed lengths only.
PrinterMedia roll80() { return PrinterMedia{{fixed(80, 100), fixed(80, 210), fixed(80, 297)}, {}, {}}; }

}  // namespace

TEST(PrintMedia, ThePageFillsTheRollAndHoldsTheText) {
    // A receipt layout of 60 mm by 123.75 mm, used by most cases.
    const QSizeF receipt(60, 123.75);
    const struct {
        const char* what;
        PrinterMedia media;
        QSizeF layout;
        double textWidth;
        bool onRoll;
        QSizeF page;
        QString keyword;
    } cases[] = {
        {"sheet printer: the layout's own size", sheets(), receipt, 40, true, receipt,
         "custom_60x123.75mm_60x123.75mm"},
        {"sheet printer, a line wider than the layout", sheets(), receipt, 71.5, true,
         {71.5, 123.75}, "custom_71.5x123.75mm_71.5x123.75mm"},
        {"58 mm roll with custom lengths", roll58(), receipt, 40, true, {58, 123.75},
         "custom_58x123.75mm_58x123.75mm"},
        {"80 mm roll, fixed lengths: the shortest that holds it", roll80(), receipt, 75, true,
         {80, 210}, "custom_80x210mm_80x210mm"},
        {"80 mm roll, longer than every size: the longest", roll80(), {60, 400}, 40, true,
         {80, 297}, "custom_80x297mm_80x297mm"},
        {"a label is not stretched to the roll", roll58(), {50, 37.5}, 30, false, {50, 37.5},
         "custom_50x37.5mm_50x37.5mm"},
        {"a driver that reports no paper", PrinterMedia{}, receipt, 40, true, receipt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Traced for roll80: 123.75 mm exceeds the 100 mm size, so 210 mm is the shortest that
        // holds it, and the 75 mm text fits the 80 mm width.
        const PageChoice choice = choosePage(c.media, c.layout, c.textWidth, c.onRoll);
        EXPECT_NEAR(choice.page.width(), c.page.width(), 0.01);
        EXPECT_NEAR(choice.page.height(), c.page.height(), 0.01);
        // With no paper reported the keyword is empty and the page keeps the layout's size.
        EXPECT_EQ(choice.media, c.keyword);
    }
    // A roll reports its width; the sheet printer reports none.
    EXPECT_EQ(roll80().rollWidth(), 80.0);
    EXPECT_EQ(sheets().rollWidth(), std::nullopt);
}
