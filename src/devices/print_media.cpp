#include "devices/print_media.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace velstra {

namespace {

// Sizes a driver reports in hundredths of a millimetre, or in points rounded: a
// tenth of a millimetre either way is the same paper.
constexpr double kSameSize = 0.1;

bool holds(const QSizeF& paper, const QSizeF& page) {
    return paper.width() + kSameSize >= page.width() && paper.height() + kSameSize >= page.height();
}

QString millimetres(double value) {
    return QString::number(std::round(value * 100) / 100, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

}  // namespace

std::optional<double> PrinterMedia::rollWidth() const {
    double widest = 0;
    for (const MediaSize& m : sizes) {
        widest = std::max(widest, m.size.width());
    }
    if (custom) {
        widest = std::max(widest, custom->largest.width());
    }
    if (widest <= 0 || widest > kWidestRoll) {
        return std::nullopt;
    }
    return widest;
}

QString customMediaKeyword(const QSizeF& size) {
    const QString dims = millimetres(size.width()) + QLatin1Char('x') + millimetres(size.height());
    return QStringLiteral("custom_") + dims + QStringLiteral("mm_") + dims + QStringLiteral("mm");
}

PageChoice choosePage(const PrinterMedia& media, const QSizeF& layout, double textWidth,
                      bool onRoll) {
    double width = layout.width();
    if (const auto roll = media.rollWidth(); onRoll && roll) {
        width = *roll;
    }
    width = std::max(width, textWidth);
    const QSizeF page(width, layout.height());

    if (media.sizes.isEmpty() && !media.custom) {
        return {page, QString()};
    }
    if (media.custom && holds(media.custom->largest, page)) {
        const QSizeF custom(std::max(page.width(), media.custom->smallest.width()),
                            std::max(page.height(), media.custom->smallest.height()));
        return {custom, customMediaKeyword(custom)};
    }
    // The smallest fixed size that holds the page; else the widest, longest one.
    const MediaSize* best = nullptr;
    for (const MediaSize& m : media.sizes) {
        if (holds(m.size, page) &&
            (!best || m.size.width() * m.size.height() < best->size.width() * best->size.height())) {
            best = &m;
        }
    }
    for (const MediaSize& m : media.sizes) {
        if (!best || (!holds(best->size, page) &&
                      std::pair(m.size.width(), m.size.height()) >
                          std::pair(best->size.width(), best->size.height()))) {
            best = &m;
        }
    }
    if (!best) {
        // Only a custom range, too small for the page: its largest size.
        return {media.custom->largest, customMediaKeyword(media.custom->largest)};
    }
    return {best->size, best->keyword};
}

}  // namespace velstra
