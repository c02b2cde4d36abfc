#pragma once
// Base of every screen: a dialog created once and shown modally as often as
// needed. Enter on a focused button clicks it. Enter in an entry field moves to
// the next field, and from the last one to the screen's main button (focused,
// not clicked), unless the field has its own Enter (ownsEnter: a card lookup,
// a check). Escape cancels and closes the screen.

#include "ui/screen_context_ui.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace velstra {

class CardReaderGuard;

class ScreenDialog : public QDialog {
    Q_OBJECT
public:
    ScreenDialog(ScreenContext& ctx, QWidget* parent);

    // Shows the screen modally and waits until it is closed.
    int showModal();

    // Enter in this field runs the screen's own handler and does not move on.
    static void ownsEnter(QWidget* field);

protected:
    // Called each time the screen is shown: reset the fields here.
    virtual void FormShow() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Where Enter in the last entry field goes.
    void setMainButton(QPushButton* button);

    // Where this screen takes a card number, in order of preference: a card
    // reader's run of digits typed anywhere else on the screen goes to the
    // first of them that is open, or is refused with a message
    // (card_reader_ui.h).
    void setCardNumberFields(const QList<QLineEdit*>& fields);

    // Shortcuts to the context.
    void say(const QString& text) { m_ctx.say(this, text); }
    bool runAction(const std::function<void()>& action) { return m_ctx.runAction(this, action); }

    ScreenContext& m_ctx;

private:
    void prepareButtons();
    void moveOn(QWidget* field);

    QPointer<QPushButton> m_mainButton;
    CardReaderGuard* m_cardReader = nullptr;
    // The field an Enter went to, while it is being handled.
    QPointer<QWidget> m_enterTarget;
};

}  // namespace velstra
