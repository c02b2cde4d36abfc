/*
 * Builds every printout as a plain list of steps and fits those lists to a paper width. Each
 * receipt, ticket and label function drives a small Layout builder that always starts with a paper
 * step and a printer step, then appends font changes and texts at fixed y positions, some of them
 * offset by the basket's size. The *Printouts functions decide from session switches which
 * printouts a screen produces, and all of them share one PrintoutContext. fittedToWidth runs
 * afterwards: it walks the steps while tracking the current font size, wraps texts that are too
 * wide, pushes overlapping texts down and lengthens the paper step by the total shift. The basket
 * helpers read figures from the till's texts for the totals lines.
 */
#include "devices/printouts.h"

#include "core/helpers.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velstra {

// Only the fields of the step's own kind are set; the others keep their zero or empty defaults, so
// two steps built the same way compare equal under the defaulted operator==.
PrintStep PrintStep::paper(int width, int length) {
    PrintStep step;
    step.kind = Kind::Paper;
    step.width = width;
    step.length = length;
    return step;
}

PrintStep PrintStep::printerOf(const QString& setting) {
    PrintStep step;
    step.kind = Kind::Printer;
    step.printer = setting;
    return step;
}

PrintStep PrintStep::fontSize(int points) {
    PrintStep step;
    step.kind = Kind::FontSize;
    step.pointSize = points;
    return step;
}

PrintStep PrintStep::textAt(int x, int y, const QString& text) {
    PrintStep step;
    step.kind = Kind::Text;
    step.x = x;
    step.y = y;
    step.text = text;
    return step;
}

// The Text case breaks out of the switch to the final return, so every kind yields a line, and so
// does a value outside the enum.
QString describe(const PrintStep& step) {
    switch (step.kind) {
        case PrintStep::Kind::Paper:
            return QStringLiteral("paper %1x%2").arg(step.width).arg(step.length);
        case PrintStep::Kind::Printer:
            return QStringLiteral("printer ") + step.printer;
        case PrintStep::Kind::FontSize:
            return QStringLiteral("font %1").arg(step.pointSize);
        case PrintStep::Kind::Text:
            break;
    }
    return QStringLiteral("text %1,%2 ").arg(step.x).arg(step.y) + step.text;
}

// RechargeReceipt breaks to the final return, as does any value outside the enum, so every call
// returns a title.
QString printoutTitle(PrintoutKind kind) {
    switch (kind) {
        case PrintoutKind::CardSaleReceipt:
            return QStringLiteral("储值卡消费单");
        case PrintoutKind::CashSaleReceipt:
            return QStringLiteral("现金消费单");
        case PrintoutKind::PickupTicket:
            return QStringLiteral("取货票");
        case PrintoutKind::GoodsLabel:
            return QStringLiteral("货品标签");
        case PrintoutKind::CardIssueReceipt:
            return QStringLiteral("储值卡开户单");
        case PrintoutKind::RechargeReceipt:
            break;
    }
    return QStringLiteral("储值卡充值单");
}

// Returns the first Paper step's value, or 0 when there is none. A Layout always puts that step
// first.
int Printout::paperWidth() const {
    for (const PrintStep& step : steps) {
        if (step.kind == PrintStep::Kind::Paper) {
            return step.width;
        }
    }
    return 0;
}

int Printout::paperLength() const {
    for (const PrintStep& step : steps) {
        if (step.kind == PrintStep::Kind::Paper) {
            return step.length;
        }
    }
    return 0;
}

QString Printout::printer() const {
    for (const PrintStep& step : steps) {
        if (step.kind == PrintStep::Kind::Printer) {
            return step.printer;
        }
    }
    return QString();
}

// Returns the largest y of any text, not the last one added. Because the start is 0, a printout
// whose texts all have negative y also reports 0.
int Printout::lastTextY() const {
    int lowest = 0;
    for (const PrintStep& step : steps) {
        if (step.kind == PrintStep::Kind::Text) {
            lowest = std::max(lowest, step.y);
        }
    }
    return lowest;
}

QStringList Printout::describeSteps() const {
    QStringList lines;
    for (const PrintStep& step : steps) {
        lines << describe(step);
    }
    return lines;
}

namespace {

// Layout units are the dots of a 203.2 dpi head: a point is 203.2 / 72 of them.
constexpr double kUnitsPerPoint = 203.2 / 72.0;
// A thermal printer prints from 14 points up at double size.
constexpr int kThermalDoubleFrom = 14;
// One character cell in dots. Text under 14 points is one cell tall and text from 14 points up is
// two.
constexpr int kThermalCell = 24;
// What printing starts with until a font step says otherwise.
constexpr int kDefaultPoints = 10;

// The height of a line, and the width of a Chinese character.
double emUnits(int points, PrintMetrics metrics) {
    // Example: thermal at 10 pt gives 24 and at 16 pt gives 48; a PDF page at 10 pt gives 10 ×
    // 203.2 / 72 ≈ 28.22.
    if (metrics == PrintMetrics::Thermal) {
        return points >= kThermalDoubleFrom ? 2 * kThermalCell : kThermalCell;
    }
    return points * kUnitsPerPoint;
}

// Chinese and other full-width characters take a whole em; the rest half of
// it on a thermal printer and a little more in a proportional font.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x1F000;
}

// Example at 10 pt: on a thermal printer a wide character is 24 and any other is 12; on a PDF page
// they are ≈28.22 and ≈16.93.
double advanceUnits(char32_t c, int points, PrintMetrics metrics) {
    const double em = emUnits(points, metrics);
    if (isWide(c)) {
        return em;
    }
    return metrics == PrintMetrics::Thermal ? em / 2 : 0.6 * em;
}

// The characters of a text, a surrogate pair kept together.
QList<QString> characters(const QString& text) {
    QList<QString> out;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate that is the last unit of the text is taken on its own, so the loop
        // never reads past the end.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out << text.mid(i, length);
        i += length;
    }
    return out;
}

// Two-unit characters are combined into one code point; single units are used as their UTF-16
// value.
char32_t codePoint(const QString& character) {
    return character.size() == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                 : char32_t(character.at(0).unicode());
}

// The text cut into lines no wider than room, at most kMostWrappedLines.
QStringList wrapped(const QString& text, int points, double room, PrintMetrics metrics,
                    const TextMeasure& measure) {
    // When measure is given, each character is measured on its own at the current size; otherwise
    // the metrics' estimate is used.
    const auto advanceOf = [&](const QString& c) {
        return measure ? measure(c, points) : advanceUnits(codePoint(c), points, metrics);
    };
    QStringList lines;
    QString current;
    double width = 0;
    const double ellipsis = advanceOf(QStringLiteral("…"));
    const QList<QString> chars = characters(text);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const double advance = advanceOf(chars[i]);
        // A break only happens when the line already holds something, so a single character wider
        // than room still gets a line of its own instead of leaving an empty line.
        if (width + advance > room && !current.isEmpty()) {
            // With kMostWrappedLines at 4, this triggers once three lines are finished, so the
            // line being closed is the last allowed.
            if (lines.size() + 1 == kMostWrappedLines) {
                // The last line: cut, and say so.
                while (!current.isEmpty() && width + ellipsis > room) {
                    const QString last = characters(current).constLast();
                    width -= advanceOf(last);
                    current.chop(last.size());
                }
                lines << current + QStringLiteral("…");
                return lines;
            }
            lines << current;
            current.clear();
            width = 0;
        }
        current += chars[i];
        width += advance;
    }
    // Appends the unfinished last line. Callers only wrap texts wider than room, so this line is
    // never the only one and empty.
    lines << current;
    return lines;
}

}  // namespace

// The total is rounded up once, not per character. Example: three narrow PDF characters at 10 pt
// are 3 × 16.93 = 50.8, which becomes 51.
int printedTextWidth(const QString& text, int points, PrintMetrics metrics) {
    double width = 0;
    for (const QString& c : characters(text)) {
        width += advanceUnits(codePoint(c), points, metrics);
    }
    return int(std::ceil(width));
}

// Example: PDF at 10 pt gives ⌈28.22⌉ = 29; thermal at 14 pt gives 48.
int printedLineHeight(int points, PrintMetrics metrics) {
    return int(std::ceil(emUnits(points, metrics)));
}

Printout fittedToWidth(const Printout& printout, int printableWidth, PrintMetrics metrics,
                       const TextMeasure& measure) {
    Printout out;
    out.kind = printout.kind;
    // Texts that come before any font step are measured at the same 10 points that printing starts
    // with.
    int points = kDefaultPoints;
    int shift = 0;               // how far everything from here moves down
    std::optional<int> clearAt;  // where the text above ends, after moving
    std::optional<int> lineY;    // the y the text above was placed at
    for (const PrintStep& step : printout.steps) {
        // A font step updates the size used to measure later texts and is still copied through by
        // the non-text branch below.
        if (step.kind == PrintStep::Kind::FontSize) {
            points = step.pointSize;
        }
        if (step.kind != PrintStep::Kind::Text) {
            out.steps << step;
            continue;
        }
        // Every text is first moved down by everything moved so far.
        int y = step.y + shift;
        // A text beside the one above (the same y) is a column of its line.
        if (clearAt && y < *clearAt && step.y != lineY) {
            shift += *clearAt - y;
            y = *clearAt;
        }
        // At least 1, so a text placed at or past the edge still has positive room; it then wraps
        // one character per line up to the line cap.
        const double room = std::max(1, printableWidth - step.x);
        // The whole-text measure decides whether to wrap; the thermal estimate is rounded up by
        // printedTextWidth.
        const double width =
            measure ? measure(step.text, points) : printedTextWidth(step.text, points, metrics);
        const QStringList lines = width > room ? wrapped(step.text, points, room, metrics, measure)
                                               : QStringList{step.text};
        const int height = printedLineHeight(points, metrics);
        for (qsizetype k = 0; k < lines.size(); ++k) {
            out.steps << PrintStep::textAt(step.x, y + int(k) * height, lines[k]);
        }
        // Only the lines beyond the first add to the shift, because the first line takes the
        // text's own place.
        shift += int(lines.size() - 1) * height;
        // The maximum is kept, so a short column beside a wrapped text does not raise the clearing
        // point again.
        clearAt = std::max(clearAt.value_or(0), y + int(lines.size()) * height);
        lineY = step.y;
    }
    // Only the length grows; the paper width and the x positions are never changed.
    if (shift > 0) {
        for (PrintStep& step : out.steps) {
            if (step.kind == PrintStep::Kind::Paper) {
                step.length += shift;
            }
        }
    }
    return out;
}

// Text that does not parse as a whole number counts as 0: " 2 " gives 2, while "2.5" and empty
// text give 0.
qint64 lineQuantity(const BasketLineText& line) {
    bool ok = false;
    const qint64 value = line.quantity.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Reads the discount as an amount of money and divides its units by the units in a hundredth of a
// yuan, so the text "0.95" gives 95.
qint64 linePercent(const BasketLineText& line) {
    return moneyFromText(line.discount).units() / (Money::kUnitsPerYuan / 100);
}

Money lineUnitPrice(const BasketLineText& line) { return moneyFromText(line.unitPrice); }

Money lineDiscountedPrice(const BasketLineText& line) { return moneyFromText(line.discountedPrice); }

// A line whose quantity cannot be read has quantity 0, so it adds nothing to either basket total.
Money lineAmount(const BasketLineText& line) {
    return lineDiscountedPrice(line) * lineQuantity(line);
}

Money lineAmountBeforeDiscount(const BasketLineText& line) {
    return lineUnitPrice(line) * lineQuantity(line);
}

Money basketTotal(const QList<BasketLineText>& basket) {
    Money total;
    for (const BasketLineText& line : basket) {
        total += lineAmount(line);
    }
    return total;
}

Money basketTotalBeforeDiscount(const QList<BasketLineText>& basket) {
    Money total;
    for (const BasketLineText& line : basket) {
        total += lineAmountBeforeDiscount(line);
    }
    return total;
}

// The brace order follows PrintoutContext's fields: workstation, operator name, business name,
// then the time.
PrintoutContext printoutContext(const SessionValues& session, const QDateTime& now) {
    return PrintoutContext{session.dm, session.czyxm, session.sydwmc, now};
}

namespace {

const QString kSeparator = QStringLiteral("------------");
const QString kBasketHeading = QStringLiteral(" 名称     单价  数量  折扣");
const QString kColumnGap = QStringLiteral("     ");

// Appends the steps of one printout; texts sit at x = 0 unless placed.
class Layout {
public:
    // The paper and printer steps come first, so paperWidth(), paperLength() and printer() find
    // them before any text.
    Layout(PrintoutKind kind, int width, int length, const QString& printer) {
        m_printout.kind = kind;
        m_printout.steps << PrintStep::paper(width, length) << PrintStep::printerOf(printer);
    }
    Layout& font(int points) {
        m_printout.steps << PrintStep::fontSize(points);
        return *this;
    }
    Layout& line(int y, const QString& text) { return at(0, y, text); }
    Layout& at(int x, int y, const QString& text) {
        m_printout.steps << PrintStep::textAt(x, y, text);
        return *this;
    }
    // Moves the printout out, which leaves the builder empty.
    Printout take() { return std::move(m_printout); }

private:
    Printout m_printout;
};

QString yuanText(Money amount) {
    return amount.text() + QStringLiteral("元");
}

// Date and time are joined with a comma here, while dateAndTime below joins them with a space.
QString receiptTime(const PrintoutContext& context) {
    return QStringLiteral("时间:") + dateToText(context.now.date()) + QLatin1Char(',') +
           timeToText(context.now.time());
}

QString dateAndTime(const PrintoutContext& context) {
    return dateToText(context.now.date()) + QLatin1Char(' ') + timeToText(context.now.time());
}

// The title in 14 points with its separator, then 10 points for what follows.
void appendHeading(Layout& layout, const QString& title) {
    // The title at 100 and the separator at 150 both print at 14 pt. Font 10 is set only after
    // them, so every later line is at 10 pt.
    layout.font(14).line(100, title).line(150, kSeparator).font(10);
}

// The member lines of the card issue and recharge receipts, from y = 180.
void appendMember(Layout& layout, const QString& cardNumber, const QString& name,
                  const QString& unit, const QString& address, const QString& phone) {
    // Five lines, 30 units apart, from 180 to 300. Callers continue from 330.
    layout.line(180, QStringLiteral("卡号:") + cardNumber)
        .line(210, QStringLiteral("姓名:") + name)
        .line(240, QStringLiteral("单位:") + unit)
        .line(270, QStringLiteral("地址:") + address)
        .line(300, QStringLiteral("电话:") + phone);
}

QString birthdayText(const QString& month, const QString& day) {
    return QStringLiteral("生日:") + month + QStringLiteral("月") + day + QStringLiteral("日");
}

// Place, operator, time, separator and the business's greeting, 30 units apart
// from y, and the receipt's closing "-" at markY.
void appendClosing(Layout& layout, int y, const QString& placeLabel, int markY,
                   const PrintoutContext& context) {
    layout.line(y, placeLabel + context.workstation)
        .line(y + 30, QStringLiteral("操作员:") + context.operatorName)
        .line(y + 60, receiptTime(context))
        .line(y + 90, kSeparator)
        .line(y + 120, context.businessName + QStringLiteral("欢迎您!"))
        .line(markY, QStringLiteral("-"));
}

// The heading at y, one line per basket line below it and a separator under them.
void appendBasket(Layout& layout, int y, const QList<BasketLineText>& basket) {
    // Example: two basket lines at y = 270 put the heading at 270, the rows at 300 and 330, and
    // the separator at 360.
    layout.line(y, kBasketHeading);
    for (qsizetype k = 0; k < basket.size(); ++k) {
        const BasketLineText& l = basket[k];
        layout.line(y + 30 + int(k) * 30, l.name + kColumnGap + l.unitPrice + kColumnGap +
                                              l.quantity + kColumnGap + l.discount);
    }
    layout.line(y + 30 + int(basket.size()) * 30, kSeparator);
}

// The pre-discount total, the till's total and the saving between them, from y.
void appendTotals(Layout& layout, int y, const TillSaleText& sale) {
    // The saving is the computed pre-discount total minus the till's own total text, not minus
    // basketTotal.
    const Money beforeDiscount = basketTotalBeforeDiscount(sale.basket);
    layout.line(y, QStringLiteral("折前合计:") + yuanText(beforeDiscount))
        .line(y + 30, QStringLiteral("折后合计:") + sale.total + QStringLiteral("元"))
        .line(y + 60, QStringLiteral("本次优惠:") +
                          (beforeDiscount - moneyFromText(sale.total)).text());
}

// The serial number between separators, then the closing lines.
void appendSaleClosing(Layout& layout, int y, int markY, const QString& serialNumber,
                       const PrintoutContext& context) {
    layout.line(y, QStringLiteral("消费流水号:") + serialNumber).line(y + 30, kSeparator);
    appendClosing(layout, y + 60, QStringLiteral("消费地点:"), markY, context);
}

// 30 units per basket line plus 880, and 90 more for the three payment lines of a card-and-cash
// sale. Example: three lines with no cash gives 970.
int saleReceiptLength(const TillSaleText& sale) {
    return int(sale.basket.size()) * 30 + 880 + (sale.cardAndCash ? 90 : 0);
}

// Pickup tickets, then goods labels, of a recorded sale, as the switches say.
void appendTicketsAndLabels(QList<Printout>& printouts, const TillSaleText& sale,
                            const SessionValues& session, const PrintoutContext& context) {
    if (isOn(session.qhpdy)) {
        for (const BasketLineText& line : sale.basket) {
            printouts << pickupTicket(sale.serialNumber, line, context);
        }
    }
    if (isOn(session.hwbqdy)) {
        for (const BasketLineText& line : sale.basket) {
            // The label count is the quantity as a whole number; "2.5" and other text that is not
            // a whole number give 0 labels.
            const int copies = line.quantity.trimmed().toInt();
            for (int i = 0; i < copies; ++i) {
                printouts << goodsLabel(sale.serialNumber, line, context);
            }
        }
    }
}

}  // namespace

// The basket starts at 270, so its separator falls at n30 + 300 and the totals at n30 + 330 to n30
// + 390. The balance block then starts at n30 + 420.
Printout cardSaleReceipt(const TillSaleText& sale, const PrintoutContext& context) {
    const int n30 = int(sale.basket.size()) * 30;
    Layout layout(PrintoutKind::CardSaleReceipt, 480, saleReceiptLength(sale), kReceiptPrinter);
    appendHeading(layout, QStringLiteral("储值卡消费单"));
    layout.line(180, QStringLiteral("卡号:") + sale.cardNumber)
        .line(210, QStringLiteral("姓名:") + sale.memberName)
        .line(240, kSeparator);
    appendBasket(layout, 270, sale.basket);
    appendTotals(layout, n30 + 330, sale);
    // The card's balance after the sale is the balance before it minus the till total. With cash,
    // the cash due is added back. Example: balance 50, total 80 and due 30 leave 0.
    Money balanceAfter = moneyFromText(sale.cardBalance) - moneyFromText(sale.total);
    // A sale paid partly in cash says how it was paid, in three lines more: the
    // card's part, the cash asked for (to the fen), then tendered and given back
    // (on one line the three would wrap on a 58 mm roll).
    int y = n30 + 420;
    if (sale.cardAndCash) {
        const CashPayment& cash = sale.cardAndCash->cash;
        balanceAfter += cash.due;
        layout.line(y, QStringLiteral("储值卡支付:") + yuanText(sale.cardAndCash->card))
            .line(y + 30, QStringLiteral("现金支付:") + yuanText(cash.due.roundedToFen()))
            .line(y + 60, QStringLiteral("收款:") + yuanText(cash.tendered) +
                              QStringLiteral(" 找零:") + yuanText(cash.change));
        y += 90;
    }
    layout.line(y, QStringLiteral("卡内余额:") + yuanText(balanceAfter))
        .line(y + 30, QStringLiteral("本次积分:") + sale.earnedPoints)
        .line(y + 60, QStringLiteral("本次赠送积分:") + sale.giftPoints)
        .line(y + 90, QStringLiteral("上次积分余额:") + sale.pointsBalance)
        .line(y + 120, kSeparator);
    // The serial number goes 150 below the separator at y + 120, and the closing mark at y + 460.
    appendSaleClosing(layout, y + 150, y + 460, sale.serialNumber, context);
    return layout.take();
}

Printout cashSaleReceipt(const TillSaleText& sale, const CashPayment& payment,
                         const PrintoutContext& context) {
    const int n30 = int(sale.basket.size()) * 30;
    // The basket starts at 180 with no card lines above it, so the totals start at n30 + 240 and
    // the payment lines at n30 + 330.
    Layout layout(PrintoutKind::CashSaleReceipt, 480, saleReceiptLength(sale), kReceiptPrinter);
    appendHeading(layout, QStringLiteral("现金消费单"));
    appendBasket(layout, 180, sale.basket);
    appendTotals(layout, n30 + 240, sale);
    // The due as the cashier asked for it, to the fen: with the tender and the
    // change it adds up on the receipt (折后合计 above keeps every digit).
    layout.line(n30 + 330, QStringLiteral("应收金额:") + yuanText(payment.due.roundedToFen()))
        .line(n30 + 360, QStringLiteral("收款金额:") + yuanText(payment.tendered))
        .line(n30 + 390, QStringLiteral("本次找零:") + yuanText(payment.change))
        .line(n30 + 450, kSeparator);
    appendSaleClosing(layout, n30 + 480, n30 + 790, sale.serialNumber, context);
    return layout.take();
}

Printout pickupTicket(const QString& serialNumber, const BasketLineText& line,
                      const PrintoutContext& context) {
    // Fixed 480 × 350 with no basket-dependent parts; the closing "-" sits at 350, the paper's
    // length.
    Layout layout(PrintoutKind::PickupTicket, 480, 350, kReceiptPrinter);
    layout.font(14)
        .line(50, kSeparator)
        .font(10)
        .line(100, QStringLiteral("消费流水号:") + serialNumber)
        .font(16)
        .line(150, line.name)
        .line(200, line.quantity + QStringLiteral("个"))
        .font(10)
        .line(250, dateAndTime(context))
        .font(14)
        .line(300, kSeparator)
        .line(350, QStringLiteral("-"));
    return layout.take();
}

Printout goodsLabel(const QString& serialNumber, const BasketLineText& line,
                    const PrintoutContext& context) {
    // Sent to the label printer on 400 × 300 paper. The unit price is the only text indented, at x
    // = 50.
    Layout layout(PrintoutKind::GoodsLabel, 400, 300, kLabelPrinter);
    layout.font(14)
        .font(10)
        .line(50, QStringLiteral("消费流水号:") + serialNumber)
        .font(16)
        .line(100, line.name)
        .font(14)
        .at(50, 200, QStringLiteral("单价:") + line.unitPrice)
        .font(10)
        .line(250, dateAndTime(context))
        .font(14);
    return layout.take();
}

Printout cardIssueReceipt(const CardIssueText& card, const PrintoutContext& context) {
    // Member lines run from 180 to 300 and the card lines from 330 to 420. The closing starts at
    // 450, with the mark at 650, the paper's length.
    Layout layout(PrintoutKind::CardIssueReceipt, 480, 650, kReceiptPrinter);
    appendHeading(layout, QStringLiteral("储值卡开户单"));
    appendMember(layout, card.cardNumber, card.name, card.unit, card.address, card.phone);
    layout.line(330, birthdayText(card.birthMonth, card.birthDay))
        .line(360, QStringLiteral("发卡金额:") + yuanText(card.deposit))
        .line(390, QStringLiteral("赠送金额:") + yuanText(card.bonus))
        .line(420, kSeparator);
    appendClosing(layout, 450, QStringLiteral("开户地点:"), 650, context);
    return layout.take();
}

Printout rechargeReceipt(const RechargeText& recharge, const PrintoutContext& context) {
    // Same structure as the card issue receipt, with four more card lines. The closing starts at
    // 600 and the mark sits at 820, the paper's length.
    Layout layout(PrintoutKind::RechargeReceipt, 480, 820, kReceiptPrinter);
    appendHeading(layout, QStringLiteral("储值卡充值单"));
    appendMember(layout, recharge.cardNumber, recharge.name, recharge.unit, recharge.address,
                 recharge.phone);
    layout.line(330, QStringLiteral("卡状态:") + recharge.cardState)
        .line(360, QStringLiteral("卡内积分:") + recharge.points)
        .line(390, birthdayText(recharge.birthMonth, recharge.birthDay))
        .line(420, kSeparator)
        .line(450, QStringLiteral("原卡额:") + recharge.previousBalance)
        .line(480, QStringLiteral("新卡额:") + recharge.newBalance)
        .line(510, QStringLiteral("充值额:") + recharge.amount.text())
        .line(540, QStringLiteral("赠送额:") + recharge.bonus.text())
        .line(570, kSeparator);
    appendClosing(layout, 600, QStringLiteral("充值地点:"), 820, context);
    return layout.take();
}

// One context is built here and shared by the receipt, the tickets and the labels, so all of them
// print the same time.
QList<Printout> cardSalePrintouts(const TillSaleText& sale, const SessionValues& session,
                                  const QDateTime& now) {
    const PrintoutContext context = printoutContext(session, now);
    QList<Printout> printouts;
    if (isOn(session.xfdy)) {
        printouts << cardSaleReceipt(sale, context);
    }
    appendTicketsAndLabels(printouts, sale, session, context);
    return printouts;
}

QList<Printout> cashSalePrintouts(const TillSaleText& sale, const CashPayment& payment,
                                  const SessionValues& session, const QDateTime& now) {
    const PrintoutContext context = printoutContext(session, now);
    QList<Printout> printouts;
    if (isOn(session.xfdy)) {
        printouts << cashSaleReceipt(sale, payment, context);
    }
    appendTicketsAndLabels(printouts, sale, session, context);
    return printouts;
}

QList<Printout> cardIssuePrintouts(const CardIssueText& card, const SessionValues& session,
                                   const QDateTime& now) {
    // Returns an empty list unless the switch is on, so the caller prints nothing.
    if (!isOn(session.fkdy)) {
        return {};
    }
    return {cardIssueReceipt(card, printoutContext(session, now))};
}

QList<Printout> rechargePrintouts(const RechargeText& recharge, const SessionValues& session,
                                  const QDateTime& now) {
    if (!isOn(session.czdy)) {
        return {};
    }
    return {rechargeReceipt(recharge, printoutContext(session, now))};
}

}  // namespace velstra
