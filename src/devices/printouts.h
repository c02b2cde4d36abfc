#pragma once
// Printouts as data. Every receipt, pickup ticket and goods label is an ordered
// list of steps: the paper handed to SetReceiptPaper, the printer it goes to,
// then font sizes and texts at x,y in layout units (see receipt_paper.h). The
// screens hand over the values they hold, as they hold them; the print backend
// turns the steps into documents.

#include "core/session_values.h"
#include "core/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velstra {

struct PrintStep {
    enum class Kind { Paper, Printer, FontSize, Text };

    Kind kind = Kind::Text;
    // Paper: the width and length arguments of SetReceiptPaper.
    int width = 0;
    int length = 0;
    // Printer: the session value holding the printer's position, "dyj" or "bqdyj".
    QString printer;
    // FontSize: points, for every later text of the printout.
    int pointSize = 0;
    // Text: the top-left corner of the text.
    int x = 0;
    int y = 0;
    QString text;

    static PrintStep paper(int width, int length);
    static PrintStep printerOf(const QString& setting);
    static PrintStep fontSize(int points);
    static PrintStep textAt(int x, int y, const QString& text);

    bool operator==(const PrintStep&) const = default;
};

// One line per step: "paper 480x910", "printer dyj", "font 10", "text 0,300 可乐     12.5     2 1".
QString describe(const PrintStep& step);

enum class PrintoutKind {
    CardSaleReceipt,
    CashSaleReceipt,
    PickupTicket,
    GoodsLabel,
    CardIssueReceipt,
    RechargeReceipt,
};

// The name an operator knows the printout by: "储值卡消费单", "取货票", ...
QString printoutTitle(PrintoutKind kind);

// The session values naming the receipt printer and the label printer.
inline const QString kReceiptPrinter = QStringLiteral("dyj");
inline const QString kLabelPrinter = QStringLiteral("bqdyj");

struct Printout {
    PrintoutKind kind = PrintoutKind::CardSaleReceipt;
    QList<PrintStep> steps;

    QString title() const { return printoutTitle(kind); }
    // The arguments of its paper step and the setting of its printer step.
    int paperWidth() const;
    int paperLength() const;
    QString printer() const;
    // The y of its lowest text, 0 when it has none.
    int lastTextY() const;
    // describe() of every step, in order.
    QStringList describeSteps() const;
};

// How text is sized on the device a printout goes to, in layout units. A
// thermal printer prints in character cells (24 dots tall, Chinese 24 wide and
// the rest 12; from 14 points up twice that); a PDF page in its font's em,
// counted for a Chinese character and 0.6 em for the rest.
enum class PrintMetrics { Thermal, Pdf };

// The printout as it goes to paper printableWidth layout units wide:
// - a text that would run past the edge is wrapped there, at most
//   kMostWrappedLines lines, the last one cut with "…";
// - a text placed on top of the taller one above it (a 10 pt line 30 units
//   under a 14 pt heading) is moved down until it clears it;
// everything below a moved or wrapped text moves down as much, and the paper
// grows by as much.
// measure, when given, tells the width of a text at a point size (a PDF
// page's real font); otherwise the metrics' own estimate is used.
using TextMeasure = std::function<double(const QString& text, int points)>;
Printout fittedToWidth(const Printout& printout, int printableWidth, PrintMetrics metrics,
                       const TextMeasure& measure = {});
inline constexpr int kMostWrappedLines = 4;
// How wide the text is at that point size, and how tall its line is.
int printedTextWidth(const QString& text, int points, PrintMetrics metrics);
int printedLineHeight(int points, PrintMetrics metrics);

// What every printout prints besides the screen's values.
struct PrintoutContext {
    QString workstation;   // dm
    QString operatorName;  // czyxm
    QString businessName;  // sydwmc
    QDateTime now;
};

PrintoutContext printoutContext(const SessionValues& session, const QDateTime& now);

// One basket line of the till, each column as the till shows it.
struct BasketLineText {
    QString code;             // 编号
    QString name;             // 名称
    QString unitPrice;        // 单价
    QString quantity;         // 数量
    QString discount;         // 折扣
    QString discountedPrice;  // 折后单价
};

// A basket line's figures, read exactly from its texts: the quantity (text that
// is no whole number counts as 0), the discount as a whole percentage (0.95 ->
// 95), the unit price and the price after the discount, and the line's amounts
// before and after the discount.
qint64 lineQuantity(const BasketLineText& line);
qint64 linePercent(const BasketLineText& line);
Money lineUnitPrice(const BasketLineText& line);
Money lineDiscountedPrice(const BasketLineText& line);
Money lineAmount(const BasketLineText& line);            // 折后单价 x 数量
Money lineAmountBeforeDiscount(const BasketLineText& line);  // 单价 x 数量
// The sums of a basket's lines, after and before their discounts.
Money basketTotal(const QList<BasketLineText>& basket);
Money basketTotalBeforeDiscount(const QList<BasketLineText>& basket);

// The cash dialog's three amounts.
struct CashPayment {
    Money due;
    Money tendered;
    Money change;
};

// A card sale the card paid as far as its balance went, the rest taken in
// cash: the card's part, and the cash dialog's amounts for the rest (its due is
// the difference the card was recharged by).
struct CardAndCash {
    Money card;
    CashPayment cash;
};

// The till's fields a sale printout reads, as the till shows them.
struct TillSaleText {
    QString serialNumber;  // 流水号, Edit1
    QString total;         // 消费小计, Edit2
    QList<BasketLineText> basket;
    // The card panel; a cash sale leaves it out.
    QString cardNumber;     // Edit3
    QString memberName;     // Edit4
    QString cardBalance;    // Edit8, the balance before this sale
    QString earnedPoints;   // Edit10
    QString giftPoints;     // Edit11
    QString pointsBalance;  // Edit12, the points before this sale
    // A card sale whose difference was taken in cash; none for every other sale.
    std::optional<CardAndCash> cardAndCash;
};

// The card issue screen's values after a card is issued.
struct CardIssueText {
    QString cardNumber;
    QString name;
    QString unit;
    QString address;
    QString phone;
    QString birthMonth;  // padded to two digits, or empty
    QString birthDay;
    Money deposit;
    Money bonus;
};

// The recharge screen's fields after a recharge.
struct RechargeText {
    QString cardNumber;       // Edit1
    QString name;             // Edit2
    QString unit;             // Edit3
    QString address;          // Edit4
    QString phone;            // Edit5
    QString cardState;        // Edit8
    QString points;           // Edit9
    QString birthMonth;       // Edit10
    QString birthDay;         // Edit11
    QString previousBalance;  // Edit6
    QString newBalance;       // Edit7
    Money amount;             // cze
    Money bonus;              // zse
};

Printout cardSaleReceipt(const TillSaleText& sale, const PrintoutContext& context);
Printout cashSaleReceipt(const TillSaleText& sale, const CashPayment& payment,
                         const PrintoutContext& context);
Printout pickupTicket(const QString& serialNumber, const BasketLineText& line,
                      const PrintoutContext& context);
Printout goodsLabel(const QString& serialNumber, const BasketLineText& line,
                    const PrintoutContext& context);
Printout cardIssueReceipt(const CardIssueText& card, const PrintoutContext& context);
Printout rechargeReceipt(const RechargeText& recharge, const PrintoutContext& context);

// What a recorded sale prints, by the switches xfdy (receipt), qhpdy (one pickup
// ticket per basket line) and hwbqdy (one goods label per unit of quantity), in
// the order receipt, tickets, labels. A switch prints only when it is exactly "1".
QList<Printout> cardSalePrintouts(const TillSaleText& sale, const SessionValues& session,
                                  const QDateTime& now);
QList<Printout> cashSalePrintouts(const TillSaleText& sale, const CashPayment& payment,
                                  const SessionValues& session, const QDateTime& now);
// The card issue receipt when fkdy is "1", the recharge receipt when czdy is "1".
QList<Printout> cardIssuePrintouts(const CardIssueText& card, const SessionValues& session,
                                   const QDateTime& now);
QList<Printout> rechargePrintouts(const RechargeText& recharge, const SessionValues& session,
                                  const QDateTime& now);

}  // namespace velstra
