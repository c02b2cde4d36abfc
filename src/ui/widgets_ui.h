#pragma once
// Controls every screen reuses: digits-only code and card fields, the money entry
// field and the report-style list.

#include "core/money.h"

#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velstra {

// Makes a line edit take only the digits 0-9: typed keys and pasted text alike
// (a paste holding anything else is refused whole). Enter still arrives as
// returnPressed, Backspace and the editing keys still work.
void makeDigitsOnly(QLineEdit* edit, int maxLength);

// Makes label the caption of field: the label's buddy and the field's accessible name.
void setCaption(QLabel* label, QWidget* field);

// The room a top-level window has on the screen it opens on: the screen's free
// area (without panels and task bars) less the window's title bar and frame.
QSize windowRoom(const QWidget* window);
// A top-level window larger than the room on its screen (a 1024x768 till) is
// made smaller to fit, never below its minimum size, and moved to lie on the
// screen; one that fits keeps its size, so a larger screen shows more.
void fitOnScreen(QWidget* window);

// Fixes a dialog at the size its contents need, at least `width` wide; a
// wrapped text gets the height it needs at that width.
void fixSizeAtLeast(QWidget* dialog, int width);

// A push button known by the system's name for it (its objectName).
QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent);
// A row of buttons pushed to the right edge.
QHBoxLayout* buttonRow(const QList<QWidget*>& buttons);

// Money entry: shows "￥" and two decimals. Whatever brings the focus in (a
// click, Tab, the program) selects the whole amount, and a click into the field
// that already has the focus selects it again, so that what is typed replaces
// it, as on a cash register. Digits, full-width digits, the point, a comma (a
// decimal point) and the minus are typed; letters are refused as typed. A minus
// typed anywhere makes the amount negative (-20 and 20- are minus twenty).
// An amount with more than two decimals or beyond 999999999.99 stays as typed
// and is refused by amountOrSay() with a message naming the field: never cut
// or rounded.
class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);

    // The amount the field holds; text that is no amount of the field reads as 0
    // (check it first with amountOrSay() or problem()).
    Money amount() const;
    void setAmount(Money value);
    // Why the text is no amount of the field, in words naming the field
    // ("充值金额最多两位小数"); empty when it is one.
    QString problem() const;
    // The amount, or nothing after telling the operator what is wrong and putting
    // the focus back into the field with its text selected.
    std::optional<Money> amountOrSay(const std::function<void(const QString&)>& say);

    static Money largest();

signals:
    // The text changed: typed, pasted or set.
    void amountChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<Money> parsed(MoneyTextError* error = nullptr) const;
    // What the field shows for an amount: "￥12.50".
    static QString shown(Money value);

    // The amount last set and the text it was shown as: a set amount of more
    // than two decimals (a due of 9.4905) reads back whole while it is shown.
    Money m_setAmount;
    QString m_setText;
    bool m_hadFocusAtPress = false;
};

// A list in report style: one row per record, whole-row selection, grid lines,
// not editable.
class ReportList : public QTableWidget {
    Q_OBJECT
public:
    explicit ReportList(QWidget* parent = nullptr);
    void setColumns(const QStringList& captions, const QList<int>& widths = {});
    int addRow(const QStringList& cells);
    void clearRows();
    QString cell(int row, int column) const;
    int selectedRow() const;
    // One line shown in the list while it has no rows: what fills it.
    void setEmptyHint(const QString& hint);
    QString emptyHint() const { return m_emptyHint; }

signals:
    // The operator clicked a row, or pressed Enter on the selected one.
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emptyHint;
};

}  // namespace velstra
