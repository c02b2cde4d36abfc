/*
 * A read-only number field changed only through stepBy, by its arrow buttons, the Up and Down keys
 * or the mouse wheel, and a helper that makes an editable combo box take values only from its
 * list.
 */
#include "cards/member_register_ui.h"

#include <QComboBox>
#include <algorithm>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace velstra {

// The arrow buttons auto-repeat and never take focus, so holding one keeps stepping while the
// keyboard stays in the field.
UpDownEdit::UpDownEdit(const char* name, int minimum, int maximum, QWidget* parent)
    : QLineEdit(parent), m_minimum(minimum), m_maximum(maximum), m_arrows(new QWidget(parent)) {
    setObjectName(QString::fromLatin1(name));
    setReadOnly(true);
    setMaximumWidth(40);
    setAlignment(Qt::AlignRight);
    auto* layout = new QVBoxLayout(m_arrows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto arrow = [&](Qt::ArrowType type, const QString& caption, int steps) {
        auto* button = new QToolButton(m_arrows);
        button->setArrowType(type);
        button->setAccessibleName(caption);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        connect(button, &QToolButton::clicked, this, [this, steps] { stepBy(steps); });
        layout->addWidget(button);
    };
    arrow(Qt::UpArrow, QStringLiteral("增加"), 1);
    arrow(Qt::DownArrow, QStringLiteral("减少"), -1);
}

void UpDownEdit::stepBy(int steps) {
    bool ok = false;
    int value = text().toInt(&ok);
    // Text that is not a number, such as an empty field, starts one step outside the range, so the
    // first step up gives the minimum and the first step down the maximum; 12 plus one in 1..12
    // clamps to 12.
    if (!ok) {
        value = steps > 0 ? m_minimum - 1 : m_maximum + 1;
    }
    setText(QString::number(std::clamp(value + steps, m_minimum, m_maximum)));
}

void UpDownEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    if (m_clearable && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// One step per wheel event whatever its size; the event is always accepted, so it never scrolls a
// parent.
void UpDownEdit::wheelEvent(QWheelEvent* event) {
    if (const int dy = event->angleDelta().y(); dy != 0) {
        stepBy(dy > 0 ? 1 : -1);
    }
    event->accept();
}

namespace {

// Owned by its box, it takes Backspace in the box's line and empties the box instead of deleting a
// character.
class BackspaceClears : public QObject {
public:
    BackspaceClears(QComboBox* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
            m_box->setCurrentIndex(-1);
            m_box->setEditText(QString());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* m_box;
};

}  // namespace

void makePickOnly(QComboBox* box, bool backspaceClears) {
    // The box stays editable so setEditText can show a value not in its list; NoInsert keeps
    // entered text out of the list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // A read-only line shows the value and refuses typing, pasting and deleting.
    box->lineEdit()->setReadOnly(true);
    if (backspaceClears) {
        box->lineEdit()->installEventFilter(new BackspaceClears(box));
    }
}

}  // namespace velstra
