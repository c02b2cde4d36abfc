/*
 * While active, filters every key press in the application and watches those for the screen's
 * window that land outside its card fields. Digits that reach one widget no more than kBurstGapMs
 * apart build a run while still reaching that widget. An Enter that ends a run of at least
 * kMinDigits is consumed: swiped() restores the widget's earlier text and types the digits into
 * the first usable card field, followed by a Return, or else calls the refuse callback.
 */
#include "ui/card_reader_ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace velstra {

namespace {

bool isDigitKey(const QKeyEvent& key) {
    // A key held down repeats about as fast as a reader types: it is no reader.
    return !key.isAutoRepeat() && key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9 &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isEnterKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

CardReaderGuard::CardReaderGuard(QWidget* window, QList<QLineEdit*> cardFields,
                                 std::function<void()> refuse)
    : QObject(window), m_window(window), m_refuse(std::move(refuse)) {
    for (QLineEdit* field : cardFields) {
        m_cardFields << field;
    }
}

CardReaderGuard::~CardReaderGuard() { setActive(false); }

void CardReaderGuard::setActive(bool active) {
    // Nothing happens when the state is already as asked or no application object exists; each
    // real change also drops any run under way.
    if (active == m_active || !QCoreApplication::instance()) {
        return;
    }
    m_active = active;
    m_digits.clear();
    m_runReceiver = nullptr;
    if (active) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool CardReaderGuard::isCardField(QObject* receiver) const {
    for (const QPointer<QLineEdit>& field : m_cardFields) {
        // Keys inside a card field or any of its child widgets are left alone, so a card swiped
        // there is taken as plain typing.
        if (field && (receiver == field || field->isAncestorOf(qobject_cast<QWidget*>(receiver)))) {
            return true;
        }
    }
    return false;
}

bool CardReaderGuard::eventFilter(QObject* watched, QEvent* event) {
    // The Return sent by swiped() is skipped while m_forwarding is set, so it reaches the card
    // field without being filtered again.
    if (m_forwarding || event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (event == m_lastEvent && m_lastReceiver && widget != m_lastReceiver &&
        widget->isAncestorOf(m_lastReceiver)) {
        return false;  // the same key, passed on to a parent
    }
    m_lastEvent = event;
    m_lastReceiver = widget;
    if (widget->window() != m_window || isCardField(watched)) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    // quick needs a run under way, the same receiver and at most 35 ms since the last digit:
    // digits at 0, 20 and 40 ms continue one run, and a digit at 80 ms starts a new one.
    const bool quick = !m_digits.isEmpty() && watched == m_runReceiver &&
                       m_sinceLast.elapsed() <= kBurstGapMs;
    if (isDigitKey(key)) {
        if (!quick) {
            // A new run starts here; the field's text is kept to be given back.
            m_digits.clear();
            m_runReceiver = watched;
            m_runField = qobject_cast<QLineEdit*>(widget);
            if (auto* box = qobject_cast<QComboBox*>(widget); box && !m_runField) {
                m_runField = box->lineEdit();
            }
            m_textBefore = m_runField ? m_runField->text() : QString();
            m_cursorBefore = m_runField ? m_runField->cursorPosition() : 0;
        }
        // When the event carries no text, the digit comes from the key code, as Key_7 gives '7'.
        m_digits += key.text().isEmpty() ? QChar(u'0' + (key.key() - Qt::Key_0)) : key.text().at(0);
        m_sinceLast.start();
        return false;  // the digit goes where it was typed
    }
    // Enter counts as a swipe only when quick and after at least four digits; otherwise, like any
    // other key, it clears the run and passes on.
    if (isEnterKey(key) && quick && m_digits.size() >= kMinDigits) {
        swiped();
        return true;
    }
    m_digits.clear();
    m_runReceiver = nullptr;
    return false;
}

void CardReaderGuard::swiped() {
    const QString digits = std::exchange(m_digits, {});
    m_runReceiver = nullptr;
    // The digits were the reader's, not an entry of this field.
    if (m_runField && m_runField->text() != m_textBefore) {
        m_runField->setText(m_textBefore);
        m_runField->setCursorPosition(m_cursorBefore);
    }
    for (const QPointer<QLineEdit>& field : m_cardFields) {
        // Only the first visible, enabled and editable card field in the given order gets the
        // number; sendEvent delivers the Return synchronously, so the field handles it before this
        // returns.
        if (field && field->isVisible() && field->isEnabled() && !field->isReadOnly()) {
            // As if the card had been swiped in its field.
            field->setFocus(Qt::OtherFocusReason);
            field->setText(digits);
            m_forwarding = true;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(field, &enter);
            m_forwarding = false;
            return;
        }
    }
    if (m_refuse) {
        m_refuse();
    }
}

}  // namespace velstra
