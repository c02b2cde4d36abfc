/*
 * Base dialog for every screen. Each time it is shown, every push button inside it is prepared: it
 * stops being a default or auto-default button and gets this dialog's event filter, so Return or
 * Enter reaches that button alone. FormShow then runs, but only when the program itself shows the
 * screen. Buttons are marked with a dynamic property, so showing the screen again adds no second
 * filter. Buttons created after a showing are prepared at the next one.
 */
#include "app/screen_dialog_ui.h"

#include <QKeyEvent>
#include <QPushButton>

namespace velstra {

// m_ctx is a reference, so the context has to outlive the screen.
ScreenDialog::ScreenDialog(ScreenContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// exec runs a nested event loop and returns the code that accept or reject sets.
int ScreenDialog::showModal() { return exec(); }

void ScreenDialog::prepareButtons() {
    // findChildren searches recursively, so buttons inside group boxes are prepared too.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->property("velstraPrepared").toBool()) {
            continue;
        }
        // With no default or auto-default button, QDialog has nothing to press when Enter comes
        // from a field.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
        button->setProperty("velstraPrepared", true);
    }
}

void ScreenDialog::showEvent(QShowEvent* event) {
    prepareButtons();
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window, so
    // those keep what the operator has typed.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void ScreenDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Esc cancels and closes, as in every dialog; nothing is written.
            event->accept();
            reject();
            return;
        // Enter that a field passes up is swallowed, so it never accepts or closes the screen.
        case Qt::Key_Enter:
        case Qt::Key_Return:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool ScreenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // On a disabled button the key goes on to QDialog unchanged. Returning true keeps the
            // button's own key handling from clicking a second time.
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velstra
