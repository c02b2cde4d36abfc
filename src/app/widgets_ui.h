#pragma once
// Controls every screen reuses: digits-only code and card fields, the money entry
// field and the report-style list.

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>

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

// A push button known by the system's name for it (its objectName).
QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent);
// A row of buttons pushed to the right edge.
QHBoxLayout* buttonRow(const QList<QWidget*>& buttons);

// Money entry: shows "￥" and two decimals; the minus key flips the sign; an empty
// field reads as 0. Whatever brings the focus in (a click anywhere in the field,
// Tab, the program) selects the whole amount, so that what is typed replaces it,
// as on a cash register; a click in a field that has the focus places the cursor.
class MoneyEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);
    double amount() const;
    void setAmount(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The focus came with a mouse press, whose release would leave the cursor
    // where the press put it.
    bool m_selectOnRelease = false;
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

signals:
    // The operator clicked a row, or pressed Enter on the selected one.
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velstra
