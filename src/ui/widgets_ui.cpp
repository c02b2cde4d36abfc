/*
 * Helpers and two widgets shared by the screens. The free functions set up fields, captions and
 * button rows, and size top-level windows; fitOnScreen uses windowRoom to learn the free area left
 * after the frame. MoneyEdit keeps the amount last set beside the text shown for it, so parsed()
 * can return that exact amount until the text changes and otherwise calls parseMoney. ReportList
 * is a read-only table that emits rowChosen on a click or on Enter, and paints a hint while it has
 * no rows.
 */
#include "ui/widgets_ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QValidator>

namespace velstra {

void makeDigitsOnly(QLineEdit* edit, int maxLength) {
    // The pattern accepts an empty string, so a field cleared with Backspace stays valid. The
    // validator is parented to the edit and is deleted with it.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setMaxLength(maxLength);
}

void setCaption(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    QString caption = label->text();
    // Example: a label "&Card No.:" gives the accessible name "Card No.". The loop strips any
    // number of trailing half-width or full-width colons.
    caption.remove(QLatin1Char('&'));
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
    row->addStretch();
    for (QWidget* b : buttons) {
        row->addWidget(b);
    }
    return row;
}

QSize windowRoom(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Before the window manager has framed the window its frame is not known:
    // allow for a usual title bar and border.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    // The allowance replaces the frame only when both directions measure zero or less. Example: a
    // 1024x728 free area less the assumed 8x32 leaves 1016x696.
    if (frame.width() <= 0 && frame.height() <= 0) {
        frame = QSize(8, 32);
    }
    return screen->availableGeometry().size() - frame;
}

void fixSizeAtLeast(QWidget* dialog, int width) {
    const QSize hint = dialog->sizeHint();
    const int w = qMax(hint.width(), width);
    const int h = dialog->hasHeightForWidth() ? qMax(hint.height(), dialog->heightForWidth(w))
                                               : hint.height();
    dialog->setFixedSize(w, h);
}

void fitOnScreen(QWidget* window) {
    const QSize room = windowRoom(window);
    if (window->width() > room.width() || window->height() > room.height()) {
        // The window shrinks to the room, but expandedTo the minimum size wins, so a window whose
        // minimum exceeds the room stays larger than the room.
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    }
    if (const QScreen* screen = window->screen()) {
        const QRect free = screen->availableGeometry();
        QPoint at = window->pos();
        // The upper bound is the last x at which the right edge stays on the free area. qMax keeps
        // that bound at least the left edge, so a window wider than the area is pinned to the
        // left. Example: free x 0..1023 and width 800 limit x to 0..224.
        at.setX(qBound(free.left(), at.x(), qMax(free.left(), free.right() + 1 - window->width())));
        at.setY(qBound(free.top(), at.y(), qMax(free.top(), free.bottom() + 1 - window->height())));
        if (at != window->pos()) {
            window->move(at);
        }
    }
}

namespace {

// Takes what can be part of an amount as typed: digits and full-width digits,
// points and commas (half and full width, the ideographic full stop), minus
// signs, the currency sign and blanks. Anything else is refused as typed; a
// paste holding it is refused whole.
class MoneyCharacters : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        static const QString allowed = QStringLiteral("0123456789０１２３４５６７８９.,．，。-－−￥¥ ");
        // Empty input passes, so the field can be cleared. The check is per character only, so
        // "1-2-3" is Acceptable here and is left to parseMoney to refuse.
        for (const QChar c : input) {
            if (!allowed.contains(c)) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

}  // namespace

MoneyEdit::MoneyEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new MoneyCharacters(this));
    setAmount(Money());
    connect(this, &QLineEdit::textChanged, this, &MoneyEdit::amountChanged);
}

Money MoneyEdit::largest() { return Money::fromUnits(9999999999900); }

QString MoneyEdit::shown(Money value) { return QStringLiteral("￥") + value.fixed2(); }

std::optional<Money> MoneyEdit::parsed(MoneyTextError* error) const {
    // While the text is exactly what setAmount showed, the stored amount comes back as set, even
    // with more decimals than parseMoney accepts. Any edit that changes the text goes through
    // parseMoney instead.
    if (!m_setText.isNull() && text() == m_setText) {
        if (error) {
            *error = MoneyTextError::None;
        }
        return m_setAmount;
    }
    return parseMoney(text(), 2, largest(), error);
}

Money MoneyEdit::amount() const { return parsed().value_or(Money()); }

void MoneyEdit::setAmount(Money value) {
    m_setAmount = value;
    m_setText = shown(value);
    setText(m_setText);
}

QString MoneyEdit::problem() const {
    MoneyTextError error = MoneyTextError::None;
    parsed(&error);
    // The field by its caption; a caption that asks ("请输入金额") names its amount.
    QString field = accessibleName();
    // Example: the accessible name "请输入充值金额" loses its first three characters, so the message
    // names "充值金额". With no accessible name, "金额" is used.
    if (field.startsWith(QStringLiteral("请输入"))) {
        field.remove(0, 3);
    }
    if (field.isEmpty()) {
        field = QStringLiteral("金额");
    }
    switch (error) {
        case MoneyTextError::None:
            return QString();
        case MoneyTextError::TooManyDecimals:
            return field + QStringLiteral("最多两位小数，请重新输入");
        case MoneyTextError::TooLarge:
            return field + QStringLiteral("超出范围（最大") + largest().text() +
                   QStringLiteral("），请重新输入");
        case MoneyTextError::NotANumber:
            break;
    }
    return field + QStringLiteral("不是有效的金额，请重新输入");
}

std::optional<Money> MoneyEdit::amountOrSay(const std::function<void(const QString&)>& say) {
    const QString why = problem();
    if (why.isEmpty()) {
        return amount();
    }
    say(why);
    // The focus returns with the text selected, so the next keys typed replace the refused amount.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return std::nullopt;
}

void MoneyEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool minus = event->key() == Qt::Key_Minus || typed == QStringLiteral("-") ||
                       typed == QStringLiteral("－") || typed == QStringLiteral("−");
    if (minus && !isReadOnly()) {
        event->accept();
        const QString current = text();
        // With the whole text selected, a minus starts a fresh negative amount. Otherwise a minus
        // already present makes a second one do nothing.
        if (hasSelectedText() && selectedText() == current) {
            setText(QStringLiteral("-"));  // a negative amount follows
        } else if (!current.contains(QLatin1Char('-')) && !current.contains(QStringLiteral("－")) &&
                   !current.contains(QStringLiteral("−"))) {
            // Anywhere in the amount, the minus makes it negative: it goes in front.
            const int cursor = cursorPosition();
            setText(QLatin1Char('-') + current);
            // Example: "20" with the cursor at 2 becomes "-20" with the cursor at 3, still just
            // after the 0.
            setCursorPosition(cursor + 1);
        }
        return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // A character the field refuses (a letter) is not typed; the operator hears so.
    if (!typed.isEmpty() && typed.at(0).isPrint() && text() == before && !isReadOnly()) {
        QApplication::beep();
    }
}

void MoneyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Selects after the base handler runs. A mouse press then places the cursor and clears the
    // selection, which mouseReleaseEvent restores.
    selectAll();
}

void MoneyEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A readable amount is shown again in the field's own form; a refused one
    // stays as typed, for its message.
    if (const std::optional<Money> value = parsed(); value && text() != shown(*value)) {
        const Money amount = *value;
        setAmount(amount);
    }
}

void MoneyEdit::mousePressEvent(QMouseEvent* event) {
    m_hadFocusAtPress = hasFocus();
    QLineEdit::mousePressEvent(event);
}

void MoneyEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A click (not a drag over part of the amount) selects the whole amount,
    // whether it brought the focus or the field had it.
    if (event->button() == Qt::LeftButton && (!hasSelectedText() || !m_hadFocusAtPress)) {
        selectAll();
    }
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
    // clicked arrives after the selection has been updated, so selectedRow names the clicked row.
    // A click that leaves nothing selected emits nothing.
    connect(this, &QAbstractItemView::clicked, this, [this] {
        if (const int row = selectedRow(); row >= 0) {
            emit rowChosen(row);
        }
    });
}

void ReportList::setEmptyHint(const QString& hint) {
    m_emptyHint = hint;
    viewport()->update();
}

void ReportList::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    if (rowCount() == 0 && !m_emptyHint.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop,
                         m_emptyHint);
    }
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    // Enter is taken here only while a row is selected; otherwise the table's own key handling
    // gets it.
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
    for (int i = 0; i < widths.size() && i < captions.size(); ++i) {
        setColumnWidth(i, widths.at(i));
    }
}

int ReportList::addRow(const QStringList& cells) {
    const int row = rowCount();
    insertRow(row);
    // Cells beyond the column count are dropped. Missing cells leave later columns without items,
    // which cell() reads as empty.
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
    return items.isEmpty() ? -1 : items.first()->row();
}

}  // namespace velstra
