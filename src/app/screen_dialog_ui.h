#pragma once
// Base of every screen: a dialog created once and shown modally as often as
// needed. Enter on a focused button clicks it; Enter in a field never clicks a
// button by itself; Escape cancels and closes the screen.

#include "app/screen_context_ui.h"

#include <QDialog>

namespace velstra {

class ScreenDialog : public QDialog {
    Q_OBJECT
public:
    ScreenDialog(ScreenContext& ctx, QWidget* parent);

    // Shows the screen modally and waits until it is closed.
    int showModal();

protected:
    // Called each time the screen is shown: reset the fields here.
    virtual void FormShow() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Shortcuts to the context.
    void say(const QString& text) { m_ctx.say(this, text); }
    bool runAction(const std::function<void()>& action) { return m_ctx.runAction(this, action); }

    ScreenContext& m_ctx;

private:
    void prepareButtons();
};

}  // namespace velstra
