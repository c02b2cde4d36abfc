/*
 * A dialog that asks for a free amount and, on 确定, adds it to the till's basket as a self-service
 * line before closing. FormShow clears the field to a zero amount each time the dialog is shown.
 * Enter in the amount field only moves focus to the button.
 */
#include "sales/self_service_amount_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "sales/item_catalog.h"
#include "sales/till.h"
#include "sales/till_screen.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

SelfServiceAmountDialog::SelfServiceAmountDialog(ScreenContext& ctx, TillScreen* till)
    : ScreenDialog(ctx, till), m_till(till) {
    setObjectName(QStringLiteral("TForm_zzje"));
    setWindowTitle(QStringLiteral("自助金额"));

    auto* panel = new QGroupBox(QStringLiteral("请输入金额"), this);
    zzje = new MoneyEdit(panel);
    zzje->setObjectName(QStringLiteral("zzje"));
    zzje->setAccessibleName(panel->title());
    QFont large = zzje->font();
    // A font set in pixels reports a point size of -1, so it is enlarged only when it is in
    // points.
    if (large.pointSize() > 0) {
        large.setPointSize(large.pointSize() + 6);
    }
    zzje->setFont(large);
    zzje->setMinimumWidth(220);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(zzje);

    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttonRow({Button1}));

    connect(Button1, &QPushButton::clicked, this, &SelfServiceAmountDialog::Button1Click);
    // Enter in the amount moves on to 确定.
    zzje->installEventFilter(this);
    setTabOrder(zzje, Button1);
    // Fixed at the size the finished layout asks for, so it must follow the adding of every
    // widget.
    setFixedSize(sizeHint());
}

void SelfServiceAmountDialog::FormShow() {
    zzje->setAmount(Money());
    zzje->setFocus();
}

bool SelfServiceAmountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == zzje && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1->setFocus();
            // Returning true swallows this Enter, so no other handler acts on it.
            return true;
        }
    }
    return ScreenDialog::eventFilter(watched, event);
}

void SelfServiceAmountDialog::Button1Click() {
    const std::optional<Money> amount = zzje->amountOrSay([this](const QString& text) { say(text); });
    // amountOrSay has already told the user what is wrong, and the dialog stays open for a new
    // amount.
    if (!amount) {
        return;
    }
    // The amount's own text is passed, so the line holds it in the program's usual money form.
    m_till->addBasketLine(kSelfServiceItemCode, kSelfServiceItemName, amount->text());
    accept();
}

}  // namespace velstra
