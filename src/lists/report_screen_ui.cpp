/*
 * Builds the dialog every report shares: a filter group whose boxes and card fields the screen
 * adds four to a row, date pickers, the query and export buttons, the list, and a totals row that
 * starts with the read-state label. A click on the query button runs Button1Click inside
 * runAction, and the screen starts its read through readList into a ListFill. The fill's signals
 * then disable export and update the label while rows come in. A hide that is not spontaneous
 * stops the read and closes its connections; export writes the table to an .xlsx workbook.
 */
#include "lists/report_screen_ui.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "ui/work_progress_ui.h"

#include <QHideEvent>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {
// Dynamic property set on boxes, and on their line edits, holding their BoxKeys; eventFilter acts
// only on objects that carry it.
const char* kBoxKeys = "velstraBoxKeys";

// Shows only the date, in the locale's short form, with a popup calendar; the time part is still
// held and set by takeDateRange.
QDateTimeEdit* makePicker(const char* name, QWidget* parent) {
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(localeFormats().shortDate);
    picker->setCalendarPopup(true);
    return picker;
}

}  // namespace

ReportScreen::ReportScreen(ScreenContext& ctx, QWidget* parent, const QString& className,
                           const QString& caption, const QString& listName,
                           const QList<ReportColumn>& columns, const QString& exportCaption)
    : ScreenDialog(ctx, parent) {
    setObjectName(className);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    m_list = new ReportView(this);
    m_list->setObjectName(listName);
    m_list->setAccessibleName(caption);
    m_list->setColumns(columns);
    m_list->setMinimumSize(760, 300);

    m_filters = new QGroupBox(QStringLiteral("查询条件"), this);
    m_filterGrid = new QGridLayout;
    qsrq = makePicker("qsrq", this);
    zzrq = makePicker("zzrq", this);
    Button1 = makeButton(QStringLiteral("查询"), "Button1", this);
    Button2 = makeButton(exportCaption, "Button2", this);

    auto* dates = new QHBoxLayout;
    auto addDate = [&](const QString& text, QDateTimeEdit* picker) {
        auto* label = new QLabel(text, this);
        setCaption(label, picker);
        dates->addWidget(label);
        dates->addWidget(picker);
    };
    addDate(QStringLiteral("起始日期"), qsrq);
    addDate(QStringLiteral("终止日期"), zzrq);
    dates->addStretch();
    dates->addWidget(Button1);
    dates->addWidget(Button2);
    auto* group = new QVBoxLayout(m_filters);
    group->addLayout(m_filterGrid);
    group->addLayout(dates);

    m_totals = new QHBoxLayout;
    // While a read goes on: how many rows are in so far.
    m_readState = new QLabel(this);
    m_readState->setObjectName(QStringLiteral("readState"));
    // Width measured from a text with a seven-digit count, so the label keeps its width as the
    // count grows.
    m_readState->setMinimumWidth(m_readState->fontMetrics().horizontalAdvance(QStringLiteral("正在查询…已读1000000条")));
    m_totals->addWidget(m_readState);
    m_totals->addStretch();
    m_fill = new ListFill(ctx, this, m_list);
    // Export stays disabled for as long as rows are still coming in; the label is cleared when the
    // read ends or stops.
    connect(m_fill, &ListFill::readingChanged, this, [this](bool reading) {
        Button2->setEnabled(!reading);
        m_readState->setText(reading ? QStringLiteral("正在查询…") : QString());
    });
    // The count is written only while a read is under way.
    connect(m_fill, &ListFill::rowsShown, this, [this](qint64 rows) {
        if (m_fill->reading()) {
            m_readState->setText(QStringLiteral("正在查询…已读%1条").arg(rows));
        }
    });

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_filters);
    m_layout->addWidget(m_list, 1);
    m_layout->addLayout(m_totals);

    // Button1Click runs inside runAction so anything it throws is shown as an action's error;
    // Button2Click is connected directly.
    connect(Button1, &QPushButton::clicked, this, [this] { runAction([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &ReportScreen::Button2Click);
    resize(900, 600);
}

// Filters fill the grid in the order added, four to a row. The fifth (at = 4) has its label at row
// 1, column 0 and its box at row 1, column 1. Keyless boxes are not editable; Typing boxes get no
// key filter.
QComboBox* ReportScreen::addBox(const char* name, const QString& caption, BoxKeys keys) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(keys != BoxKeys::Keyless);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(120);
    box->setProperty(kBoxKeys, static_cast<int>(keys));
    if (keys != BoxKeys::Typing) {
        box->installEventFilter(this);
        // An editable box's key presses arrive at its line edit, so the filter and the property go
        // there as well.
        if (box->lineEdit()) {
            box->lineEdit()->installEventFilter(this);
            box->lineEdit()->setProperty(kBoxKeys, static_cast<int>(keys));
        }
    }
    auto* label = new QLabel(caption, this);
    setCaption(label, box);
    const int at = m_filterCount++;
    m_filterGrid->addWidget(label, at / 4, (at % 4) * 2);
    m_filterGrid->addWidget(box, at / 4, (at % 4) * 2 + 1);
    return box;
}

// Takes the next grid place, in the same sequence as addBox.
QLineEdit* ReportScreen::addCardField(const char* name, const QString& caption) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    makeDigitsOnly(edit, 11);
    auto* label = new QLabel(caption, this);
    setCaption(label, edit);
    const int at = m_filterCount++;
    m_filterGrid->addWidget(label, at / 4, (at % 4) * 2);
    m_filterGrid->addWidget(edit, at / 4, (at % 4) * 2 + 1);
    return edit;
}

// Totals are appended after the read-state label and its stretch, so they sit at the right of the
// row.
QLineEdit* ReportScreen::addTotal(const char* name, const QString& caption) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setMaximumWidth(140);
    auto* label = new QLabel(caption, this);
    setCaption(label, edit);
    m_totals->addWidget(label);
    m_totals->addWidget(edit);
    return edit;
}

void ReportScreen::addBelow(QWidget* widget, int stretch) { m_layout->addWidget(widget, stretch); }

// For a filtered box, typed characters, Backspace and Delete never arrive, so text cannot change
// the choice; other keys such as arrows still pass. On a ChooseOnly box, Backspace instead clears
// the choice.
bool ReportScreen::eventFilter(QObject* watched, QEvent* event) {
    const QVariant keys = watched->property(kBoxKeys);
    if (keys.isValid() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint();
        if (static_cast<BoxKeys>(keys.toInt()) == BoxKeys::ChooseOnly &&
            key->key() == Qt::Key_Backspace) {
            // The watched object may be the box's line edit, whose parent is the box.
            auto* box = qobject_cast<QComboBox*>(watched);
            if (!box) {
                box = qobject_cast<QComboBox*>(watched->parent());
            }
            if (box) {
                box->setCurrentIndex(-1);
                box->setEditText(QString());
            }
            return true;
        }
        if (typed || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            return true;
        }
    }
    return ScreenDialog::eventFilter(watched, event);
}

void ReportScreen::resetDates(bool withTime) {
    const QDateTime now = m_ctx.app.clock.now();
    for (QDateTimeEdit* picker : {qsrq, zzrq}) {
        if (withTime) {
            picker->setDateTime(now);
        } else {
            picker->setDate(now.date());
        }
    }
}

// The pickers are set to the range's first and last instants, so they show exactly what the
// statement binds.
DateRange ReportScreen::takeDateRange() {
    const DateRange range{qsrq->date(), zzrq->date()};
    qsrq->setDateTime(range.first());
    zzrq->setDateTime(range.last());
    return range;
}

// An empty field stays empty; otherwise the padded number is also written back into the field.
QString ReportScreen::paddedCardNumber(QLineEdit* field) {
    if (!field->text().isEmpty()) {
        field->setText(padCardNumber(field->text()));
    }
    return field->text();
}

// With allEntry the all-entries item is added first and chosen; without it nothing is chosen and
// the edit text is cleared.
void ReportScreen::fillBox(QComboBox* box, const QStringList& names, bool allEntry) {
    box->clear();
    if (allEntry) {
        box->addItem(kAllEntries);
    }
    box->addItems(names);
    if (allEntry) {
        box->setCurrentIndex(0);
    } else {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
}

// The all-entries item becomes an empty string, which the screens take as no filter.
QString ReportScreen::filterText(const QComboBox* box) {
    const QString text = box->currentText();
    return text == kAllEntries ? QString() : text;
}

void ReportScreen::readList(DbSession& dm, BackgroundRead::Job job) { m_fill->start(dm, std::move(job)); }

// A spontaneous hide, such as minimising, lets the read go on.
void ReportScreen::hideEvent(QHideEvent* event) {
    // Closed, not minimised: nothing of the read goes on.
    if (!event->spontaneous()) {
        m_fill->stopAndClose();
    }
    ScreenDialog::hideEvent(event);
}

QString ReportScreen::startDateText() const { return dateToText(qsrq->date()); }
QString ReportScreen::endDateText() const { return dateToText(zzrq->date()); }
QString ReportScreen::nowText() const {
    const QDateTime now = m_ctx.app.clock.now();
    return dateToText(now.date()) + QLatin1Char(' ') + timeToText(now.time());
}

// Returns without writing when the dialog is cancelled. The working folder read before the dialog
// is set back after writing, whatever the dialog or writer did to it; a failure is reported by
// message.
void exportList(ScreenContext& ctx, QWidget* parent, const ReportTableModel& list,
                WorkbookLayout layout, const std::function<QStringList()>& footer) {
    // Workbooks are written by the program itself, so the facility is always there.
    const QString folder = QDir::currentPath();
    QString path = ctx.files.getSaveFileName(parent, QString(), QString(),
                                             QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty()) {
        return;
    }
    // A name typed without the suffix gets it, so that the file opens as a workbook.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".xlsx");
    }
    if (footer) {
        layout.footerLines = footer();
    }
    ExportResult result;
    {
        // Scoped so that the progress window is gone before any failure message is shown.
        WorkProgress progress(parent, QStringLiteral("正在导出…"), list.rowCount());
        result = writeWorkbook(path, layout, list.columns(), list.rows(), progress.callback());
    }
    QDir::setCurrent(folder);
    if (result.outcome == ExportOutcome::Failed) {
        ctx.say(parent, QStringLiteral("数据导出失败：") + result.error);
    }
}

// The empty-list check applies only when the settings ask for it; a title adds a header line and
// turns on the caption row.
void ReportScreen::Button2Click() {
    const ExportSettings settings = exportSettings();
    if (settings.emptyListCheck && m_list->rowCount() == 0) {
        say(QStringLiteral("无数据可导出"));
        return;
    }
    WorkbookLayout layout;
    layout.sheetName = settings.sheetName;
    if (!settings.title.isEmpty()) {
        layout.headerLines << settings.title;
        layout.captionRow = true;
    }
    exportList(m_ctx, this, *m_list->table(), layout, [this] { return footerLines(); });
}

}  // namespace velstra
