#pragma once

#include "ui/screen_dialog_ui.h"
#include "sales/cash_sale.h"

namespace velstra {

class MoneyEdit;

// Cash receipt: the amount due, the amount tendered and the change; Enter in the
// amount tendered records the cash sale, prints and closes the dialog.
//
// For what a member card lacks (差额现金补足) it takes the difference instead:
// Enter records nothing and closes with the tender, which the card settlement
// then records with the sale (setCardDifference, payment()).
//
// The till hands over its sale and shows the dialog modally; Accepted means the
// sale was recorded, and the till then takes a new serial and clears its basket:
//     CashTenderDialog dialog(ctx, this);
//     dialog.setSale(Edit1->text(), basketLines(), Edit2->text());
//     if (dialog.showModal() == QDialog::Accepted) { ... }
class CashTenderDialog : public ScreenDialog {
    Q_OBJECT
public:
    CashTenderDialog(ScreenContext& ctx, QWidget* parent = nullptr);

    // The till's serial number, basket lines and total text, before showing.
    void setSale(const QString& serialNumber, const QList<BasketLineText>& basket,
                 const QString& total);
    // What the last Enter recorded; its serial is the one the rows carry.
    const CashSettlement& settlement() const { return m_settlement; }
    // Before showing, instead of setSale: the difference a card lacks, as the due.
    void setCardDifference(Money difference);
    // The due, tender and change Enter accepted for a card's difference.
    const CashPayment& payment() const { return m_payment; }

    void skjeChange();
    void skjeKeyPress();  // Enter in the amount tendered

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MoneyEdit* ysje;
    MoneyEdit* skje;
    MoneyEdit* zlje;

    QString m_serialNumber;
    QList<BasketLineText> m_basket;
    QString m_total;
    // The due as the till computed it, to the ten-thousandth.
    Money m_due;
    // The serial of an Enter whose commit was never answered and could not be
    // looked up: the next Enter looks it up first.
    QString m_unconfirmedSerial;
    QDateTime m_unconfirmedAt;
    CashSettlement m_settlement;
    // Taking a card's difference rather than recording a cash sale.
    bool m_cardDifference = false;
    CashPayment m_payment;
};

}  // namespace velstra
