/*
 * Gives every screen its shared keyboard handling and card-reader switching. On each show,
 * prepareButtons installs this dialog as the event filter of entry fields and push buttons.
 * eventFilter then clicks a button on Enter, or records in m_enterTarget the field that Enter went
 * to. A field that does not consume Enter lets the key travel up to keyPressEvent, which calls
 * moveOn. The card reader guard is active only while the dialog is shown, and FormShow runs after
 * each non-spontaneous show.
 */
#include "ui/screen_dialog_ui.h"

#include "ui/card_reader_ui.h"
#include "ui/widgets_ui.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace velstra {

ScreenDialog::ScreenDialog(ScreenContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int ScreenDialog::showModal() { return exec(); }

namespace {

// Dynamic property set by ownsEnter; keyPressEvent reads it on both the field and the widget that
// Enter went to.
const char* const kOwnsEnter = "velstraOwnsEnter";

// The field a key went to: an editable box's own line edit counts as the box.
QWidget* entryField(QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    // This test comes first: the inner line edit of an editable QComboBox would otherwise pass the
    // QLineEdit test below and stand for itself.
    if (auto* box = qobject_cast<QComboBox*>(widget->parentWidget()); box && box->lineEdit() == widget) {
        return box;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->isReadOnly() ? nullptr : edit;
    }
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) {
        return widget;
    }
    return nullptr;
}

bool takesTabFocus(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

}  // namespace

void ScreenDialog::ownsEnter(QWidget* field) { field->setProperty(kOwnsEnter, true); }

void ScreenDialog::setMainButton(QPushButton* button) { m_mainButton = button; }

void ScreenDialog::setCardNumberFields(const QList<QLineEdit*>& fields) {
    // A second call replaces the guard, deleting the old one first, so only one guard watches the
    // screen.
    delete m_cardReader;
    m_cardReader = new CardReaderGuard(this, fields, [this] {
        say(QStringLiteral("请先完成或取消当前这张卡的操作，再刷卡"));
    });
    // A guard set up while the dialog is already shown is active at once; otherwise showEvent
    // activates it.
    m_cardReader->setActive(isVisible());
}

void ScreenDialog::hideEvent(QHideEvent* event) {
    if (m_cardReader) {
        m_cardReader->setActive(false);
    }
    QDialog::hideEvent(event);
}

void ScreenDialog::moveOn(QWidget* field) {
    // The entry fields in tab order.
    QList<QWidget*> fields;
    // Walks the focus chain once, from the widget after the dialog round to the dialog itself. The
    // contains test lists each widget only once.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && entryField(w) == w && takesTabFocus(w) && !fields.contains(w)) {
            fields << w;
        }
    }
    const qsizetype at = fields.indexOf(field);
    // Example: with fields A, B and C, Enter in B focuses C. Enter in C focuses the main button if
    // it can take tab focus. A field not in the list falls back to focusNextChild.
    if (at >= 0 && at + 1 < fields.size()) {
        fields[at + 1]->setFocus(Qt::TabFocusReason);
    } else if (at >= 0 && m_mainButton && takesTabFocus(m_mainButton)) {
        m_mainButton->setFocus(Qt::TabFocusReason);
    } else {
        focusNextChild();
    }
}

void ScreenDialog::prepareButtons() {
    // Fields are watched for Enter without taking it from them.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if ((qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
             qobject_cast<QAbstractSpinBox*>(widget)) &&
            !widget->property("velstraWatched").toBool()) {
            widget->installEventFilter(this);
            widget->setProperty("velstraWatched", true);
        }
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->property("velstraPrepared").toBool()) {
            continue;
        }
        // With auto-default off, QDialog never presses a default button on Enter; eventFilter
        // handles Enter on a button instead.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
        button->setProperty("velstraPrepared", true);
    }
}

void ScreenDialog::showEvent(QShowEvent* event) {
    prepareButtons();
    fitOnScreen(this);
    if (m_cardReader) {
        m_cardReader->setActive(true);
    }
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not reset the fields.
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
        case Qt::Key_Enter:
        case Qt::Key_Return: {
            // The field let Enter through: it has no use for it itself. One
            // whose own handler moved the focus has been dealt with.
            event->accept();
            // The target is cleared before it is used, so it never carries over into a later
            // Enter. As a QPointer, it reads null if the widget was deleted.
            QWidget* target = m_enterTarget;
            m_enterTarget = nullptr;
            QWidget* field = entryField(target);
            if (field && target == focusWidget() && !field->property(kOwnsEnter).toBool() &&
                !target->property(kOwnsEnter).toBool() && isAncestorOf(field)) {
                moveOn(field);
            }
            return;
        }
        default:
            QDialog::keyPressEvent(event);
    }
}

bool ScreenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
            if (watched->isWidgetType()) {
                m_enterTarget = static_cast<QWidget*>(watched);
            }
        }
    }
    // Falling through to the base filter lets Enter reach the field itself, so the field's own
    // Enter handling runs before the key travels up to keyPressEvent.
    return QDialog::eventFilter(watched, event);
}

}  // namespace velstra
