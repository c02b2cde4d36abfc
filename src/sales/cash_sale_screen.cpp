/*
 * The cash tender dialog. Before showing it, the till sets its sale, or a card's difference.
 * FormShow clears the last result and fills in the due. Each change to the tender recomputes the
 * change against the due rounded to the fen. Enter in the tender field is caught by the event
 * filter. For a card difference it hands the tender back; otherwise it records the cash sale,
 * prints and accepts. An Enter whose commit went unanswered keeps its serial and time, so the next
 * Enter for the same serial looks that sale up before writing.
 */
#include "sales/cash_sale_screen.h"

#include "ui/widgets_ui.h"
#include "devices/print_backend_ui.h"
#include "sales/sale_records.h"

#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velstra {

CashTenderDialog::CashTenderDialog(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("Tf_xjsk"));
    setWindowTitle(QStringLiteral("现金收款"));

    // Builds the three large amount fields. The due and the change are read-only and take no
    // focus, so input stays in the tender field.
    auto money = [this](const char* name, bool readOnly) {
        auto* edit = new MoneyEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(readOnly);
        edit->setMinimumWidth(180);
        QFont font = edit->font();
        font.setPointSize(font.pointSize() + 6);
        font.setBold(true);
        edit->setFont(font);
        return edit;
    };
    ysje = money("ysje", true);
    skje = money("skje", false);
    zlje = money("zlje", true);
    ysje->setFocusPolicy(Qt::NoFocus);
    zlje->setFocusPolicy(Qt::NoFocus);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(panel);
    auto row = [&](const QString& caption, MoneyEdit* field) {
        auto* label = new QLabel(caption, panel);
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 4);
        label->setFont(font);
        setCaption(label, field);
        form->addRow(label, field);
    };
    row(QStringLiteral("应收金额"), ysje);
    row(QStringLiteral("收款金额"), skje);
    row(QStringLiteral("找零金额"), zlje);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);

    skje->installEventFilter(this);
    connect(skje, &MoneyEdit::amountChanged, this, &CashTenderDialog::skjeChange);
    // The size is fixed once the layout is complete, so the dialog keeps the size of its three
    // rows.
    setFixedSize(sizeHint());
}

void CashTenderDialog::setSale(const QString& serialNumber, const QList<BasketLineText>& basket,
                      const QString& total) {
    // Another sale: an unconfirmed earlier one is not this one.
    if (serialNumber != m_serialNumber) {
        m_unconfirmedSerial.clear();
    }
    m_serialNumber = serialNumber;
    m_basket = basket;
    m_total = total;
    // A reused dialog leaves card-difference mode here. setCardDifference must therefore be called
    // after setSale, not before it.
    m_cardDifference = false;
    setWindowTitle(QStringLiteral("现金收款"));
}

void CashTenderDialog::setCardDifference(Money difference) {
    m_cardDifference = true;
    // FormShow keeps this due rather than reading it from the total text.
    m_due = difference;
    setWindowTitle(QStringLiteral("差额现金补足"));
}

void CashTenderDialog::FormShow() {
    // Both are cleared at every showing, so a dialog closed without Enter reports nothing from the
    // previous showing.
    m_settlement = CashSettlement{};
    m_payment = CashPayment{};
    if (!m_cardDifference) {
        m_due = moneyFromText(m_total);
    }
    ysje->setAmount(m_due);
    skje->setAmount(Money());
    // The change follows from the amounts from the start: nothing tendered yet is
    // a negative change, not 0.
    skjeChange();
    skje->setFocus();
    skje->selectAll();
}

void CashTenderDialog::skjeChange() {
    // The change against the due as shown (to the fen): the figure stored and printed.
    if (!skje->problem().isEmpty()) {
        zlje->clear();
        return;
    }
    // For example, a due of 9.4905 shows as 9.49, so a tender of 10.00 gives a change of 0.51.
    zlje->setAmount(skje->amount() - m_due.roundedToFen());
}

bool CashTenderDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == skje && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            skjeKeyPress();
            // Returning true consumes Enter, so it goes no further than the tender field.
            return true;
        }
    }
    return ScreenDialog::eventFilter(watched, event);
}

void CashTenderDialog::skjeKeyPress() {
    // The change is refreshed first, so the figure on screen matches the tender checked.
    // amountOrSay shows the problem and returns nothing when the text is not an amount.
    skjeChange();
    const std::optional<Money> tendered = skje->amountOrSay([this](const QString& text) { say(text); });
    if (!tendered) {
        return;
    }
    if (m_cardDifference) {
        // The tender against the difference as shown; the card settlement
        // records it with the sale once the dialog has closed.
        const CashPayment payment{m_due, *tendered, *tendered - m_due.roundedToFen()};
        if (payment.change.isNegative()) {
            say(cashSaleMessage(CashSaleOutcome::NegativeChange));
            skje->setFocus();
            skje->selectAll();
            return;
        }
        m_payment = payment;
        accept();
        return;
    }
    // The unconfirmed serial and time are passed on, so an earlier Enter that may already have
    // been recorded is looked up before anything is written.
    const CashSale sale{m_serialNumber, m_basket, m_due, *tendered, m_ctx.app.session.czydm,
                        m_ctx.app.clock.now(), m_unconfirmedSerial, m_unconfirmedAt};
    CashSettlement result;
    // A database error has already been shown, and the dialog stays open for another Enter.
    if (!runAction([&] { result = recordCashSale(m_ctx.app.dm, sale); })) {
        return;
    }
    if (result.outcome == CashSaleOutcome::RecordedEarlier) {
        // Recorded by the Enter before: nothing is printed or recorded again.
        m_unconfirmedSerial.clear();
        m_settlement = result;
        say(result.message());
        accept();
        return;
    }
    if (!result.recorded()) {
        if (result.outcome == CashSaleOutcome::Unconfirmed) {
            // Kept until setSale brings another serial or a later Enter settles the matter.
            m_unconfirmedSerial = result.serialNumber;
            m_unconfirmedAt = sale.now;
        }
        say(result.message());
        skje->setFocus();
        skje->selectAll();
        return;
    }
    m_unconfirmedSerial.clear();
    m_settlement = result;
    // Printing uses the serial the rows carry and the till's total text.
    printAndOpenDrawer(m_ctx, this, cashSettlementPrintouts(sale, result, m_total, m_ctx.app.session));
    say(result.message());
    accept();
}

}  // namespace velstra
