/*
 * Builds the shared form controls: helpers that restrict a line edit to digits, tie a label to its
 * field, and right-align a row of buttons, plus MoneyEdit and ReportList. MoneyEdit's select-all
 * works in two steps. focusInEvent selects everything and, for mouse focus, sets
 * m_selectOnRelease. The event filter on the inner line edit then lets the release place the
 * cursor and selects everything again. ReportList turns a click, or Enter on the selected row,
 * into rowChosen, and always takes the row index from selectedRow.
 */
#include "app/widgets_ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace velstra {

void makeDigitsOnly(QLineEdit* edit, int maxLength) {
    // Built once and shared by every call. "*" accepts the empty string, so a field can still be
    // cleared. The validator matches against the whole text, so any other character refuses the
    // input.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // Parented to the edit, so it is deleted with it.
    edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setMaxLength(maxLength);
}

void setCaption(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    QString caption = label->text();
    // Drops mnemonic markers: "&Name" becomes "Name".
    caption.remove(QLatin1Char('&'));
    // Strips any number of trailing full-width or ASCII colons, so "单位：:" gives "单位".
    while (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':'))) {
        caption.chop(1);
    }
    field->setAccessibleName(caption);
}

QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout* buttonRow(const QList<QWidget*>& buttons) {
    auto* row = new QHBoxLayout;
    // The stretch goes first, so it takes the free space on the left and the buttons sit at the
    // right edge.
    row->addStretch();
    for (QWidget* b : buttons) {
        row->addWidget(b);
    }
    return row;
}

MoneyEdit::MoneyEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setPrefix(QStringLiteral("￥"));
    setDecimals(2);
    setRange(-999999999.99, 999999999.99);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    // An out-of-range amount is clamped to the nearest bound when editing finishes.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setGroupSeparatorShown(false);
    setValue(0.0);
    // Mouse releases reach the inner line edit, not the spin box, so the filter must watch that
    // widget.
    lineEdit()->installEventFilter(this);
}

double MoneyEdit::amount() const {
    // cleanText has the "￥" prefix removed. An emptied field therefore reads as 0 instead of the
    // spin box's last value.
    if (cleanText().trimmed().isEmpty()) {
        return 0.0;
    }
    return value();
}

void MoneyEdit::setAmount(double value) { setValue(value); }

void MoneyEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Minus) {
        // Flips the sign, so 12.50 becomes -12.50. The key is consumed, so no '-' is ever typed
        // into the text.
        setValue(-amount());
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void MoneyEdit::focusInEvent(QFocusEvent* event) {
    QDoubleSpinBox::focusInEvent(event);
    selectAll();
    // Only mouse focus is armed, because only its pending release would collapse the selection
    // just made.
    m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
}

bool MoneyEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && m_selectOnRelease) {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_selectOnRelease = false;
            // Lets the line edit finish its own release handling first, then overrides the cursor
            // it placed. Returning true stops the event from being delivered a second time.
            lineEdit()->event(event);
            selectAll();
            return true;
        }
        // Typing or leaving before the release disarms the flag, so a later click places the
        // cursor normally.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut) {
            m_selectOnRelease = false;
        }
    }
    return QDoubleSpinBox::eventFilter(watched, event);
}

ReportList::ReportList(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    connect(this, &QAbstractItemView::clicked, this, [this] {
        // selectedRow gives -1 when nothing is selected; then no signal is sent.
        if (const int row = selectedRow(); row >= 0) {
            emit rowChosen(row);
        }
    });
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    // Enter is consumed only when a row is selected; otherwise the table handles it as usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selectedRow() >= 0) {
        emit rowChosen(selectedRow());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void ReportList::setColumns(const QStringList& captions, const QList<int>& widths) {
    setColumnCount(static_cast<int>(captions.size()));
    setHorizontalHeaderLabels(captions);
    // Widths beyond the caption count are ignored. Columns without a width keep the default.
    for (int i = 0; i < widths.size() && i < captions.size(); ++i) {
        setColumnWidth(i, widths.at(i));
    }
}

int ReportList::addRow(const QStringList& cells) {
    const int row = rowCount();
    insertRow(row);
    // Cells beyond the column count are dropped. Missing cells leave a null item, which cell()
    // reports as an empty string.
    for (int c = 0; c < cells.size() && c < columnCount(); ++c) {
        setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    return row;
}

void ReportList::clearRows() { setRowCount(0); }

QString ReportList::cell(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

int ReportList::selectedRow() const {
    const QList<QTableWidgetItem*> items = selectedItems();
    // Selection covers whole rows and only one row, so every selected item shares a row and the
    // first item gives it.
    return items.isEmpty() ? -1 : items.first()->row();
}

}  // namespace velstra
