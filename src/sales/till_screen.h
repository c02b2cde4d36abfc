#pragma once

#include "ui/screen_dialog_ui.h"
#include "sales/till.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace velstra {

class CatalogListModel;
class ReportList;
class PaymentPasswordCheckDialog;
class SelfServiceAmountDialog;
class CashTenderDialog;
class SmsGateway;

// An up/down control for a whole number within a range: the arrows step it by one.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    UpDownControl(int minimum, int maximum, QWidget* parent = nullptr);
    int position() const { return m_position; }
    // Clamped to the range.
    void setPosition(int position);
    void stepUp() { setPosition(m_position + 1); }
    void stepDown() { setPosition(m_position - 1); }

signals:
    void positionChanged(int position);

private:
    int m_minimum;
    int m_maximum;
    int m_position;
    QToolButton* m_up;
    QToolButton* m_down;
};

// Till: card lookup, the basket from the item catalog, the running total and
// points preview, and the buttons that hand the sale to the settlements.
class TillScreen : public ScreenDialog {
    Q_OBJECT
public:
    TillScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    ~TillScreen() override;

    // What the settlements read: the sale as the till shows it (serial, total,
    // basket, card panel, points), the member's phone (Edit7), and the card the
    // panel was filled from, as long as the card field still holds its number.
    TillSaleText saleText() const;
    QString phoneNumber() const;
    std::optional<CardRecord> shownCard() const;
    const TillBasket& basket() const { return m_basket; }
    QString serialNumber() const;

    // While a settlement runs: "储值卡结算", "取消", "现金结算" and the gift points.
    void setSettlementControlsEnabled(bool enabled);
    // After a recorded card sale: a new serial, the basket and the card panel
    // emptied, the discount step back at 5.
    void resetAfterCardSale();
    // After a recorded cash sale: a new serial and an empty basket; the card
    // panel and the discount step stay.
    void resetAfterCashSale();

    // Used by the self-service and payment password dialogs.
    void addBasketLine(const QString& code, const QString& name, const QString& priceText);
    void showCard(const CardRecord& card);
    void newSerialNumber();
    // Empties the card field and puts the focus there.
    void refuseCard();
    QString cardNumberField() const;

    // Handlers.
    void Edit3KeyPress();
    void ListView2DblClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void UpDown1Click(int position);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedLine() const;
    int discountStep() const;
    // Applies a basket change to the selected line and shows it when it changed.
    void changeSelectedLine(const std::function<bool(int)>& change);
    // Shows a basket line again after a change, the total and the preview.
    void refreshLine(int row);
    void refreshTotal();
    void reloadCatalog();
    void clearSale();
    void clearCardPanel();
    // The step shows 5 when the till opens and after a card sale.
    void resetDiscountStep();
    // A whole-row selection on the basket after the rows changed.
    void dropBasketSelection();
    CashTenderDialog* cashDialog();
    // 差额现金补足: the cash dialog for what the card lacks; nothing when closed.
    std::optional<CashPayment> takeDifferenceInCash(Money difference);

    TillBasket m_basket;
    std::optional<CardRecord> m_card;
    // The serial of a card sale of this basket whose commit was never answered
    // and could not be looked up; empty otherwise.
    QString m_unconfirmedSerial;
    QDateTime m_unconfirmedAt;

    QLineEdit* Edit1;
    ReportList* ListView1;
    QLineEdit* Edit2;
    QLineEdit* Edit9;
    UpDownControl* UpDown1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    QPushButton* Button10;
    QTableView* ListView2;
    CatalogListModel* m_catalog;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;
    QLineEdit* Edit10;
    QLineEdit* Edit11;
    QLineEdit* Edit12;
    QLabel* Label13;

    SelfServiceAmountDialog* m_selfService;
    CashTenderDialog* m_cashDialog = nullptr;  // made on the first cash sale
    SmsGateway* m_gateway;             // the sale notice after a card sale
    PaymentPasswordCheckDialog* m_passwordCheck;
};

}  // namespace velstra
