#pragma once
// Controls of the member register and the member edit: the read-only number
// field with an up-down control (birthday month and day), and the unit and
// state boxes whose value can only be picked from their list.

#include <QLineEdit>

class QComboBox;
class QToolButton;

namespace velstra {

// A read-only number field with an up-down control beside it (arrows()): the
// arrows, or the Up and Down keys in the field, step the number within
// [minimum, maximum], and the field shows the plain number ("4"). Anything
// else in the field (a text set by the program such as "03") is stepped from
// its value. When clearable, Delete or Backspace empties it: no number.
class UpDownEdit : public QLineEdit {
    Q_OBJECT
public:
    UpDownEdit(const char* name, int minimum, int maximum, QWidget* parent);
    QWidget* arrows() const { return m_arrows; }
    void stepBy(int steps);
    void stepUp() { stepBy(1); }
    void stepDown() { stepBy(-1); }
    void setClearable(bool clearable) { m_clearable = clearable; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_minimum;
    int m_maximum;
    QWidget* m_arrows;
    bool m_clearable = false;
};

// Makes a box take its value only from its list: typed text is refused; with
// backspaceClears, Backspace empties the box (no value), otherwise every key
// that would change the text is refused. The box can show a text that is not
// in the list (setEditText).
void makePickOnly(QComboBox* box, bool backspaceClears);

}  // namespace velstra
