#pragma once
// Base of the report screens: the result list, the group 查询条件 with the date
// pickers, the filter boxes and the 查询 / export buttons, the total fields under
// the list, and the shared steps: taking the date range, filling the list with a
// progress window that can be cancelled, and the export to a workbook.

#include "ui/screen_dialog_ui.h"
#include "lists/list_fill_ui.h"
#include "lists/report_query.h"
#include "lists/report_view_ui.h"
#include "lists/xlsx_export.h"

class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velstra {

// Asks for the target file and writes the list there under a progress window
// that can cancel it; a failure is reported to the operator. The footer lines,
// when given, are made once the file is chosen.
void exportList(ScreenContext& ctx, QWidget* parent, const ReportTableModel& list,
                WorkbookLayout layout, const std::function<QStringList()>& footer = {});

// How a filter box takes keys: typing allowed; choose-only (Backspace clears,
// every other key is refused); keyless (every typed key is refused).
enum class BoxKeys { Typing, ChooseOnly, Keyless };

class ReportScreen : public ScreenDialog {
    Q_OBJECT
public:
    ReportScreen(ScreenContext& ctx, QWidget* parent, const QString& className,
                 const QString& caption, const QString& listName,
                 const QList<ReportColumn>& columns, const QString& exportCaption);

    ReportView* list() const { return m_list; }
    ListFill* fill() const { return m_fill; }
    virtual void Button1Click() = 0;
    void Button2Click();

protected:
    struct ExportSettings {
        QString sheetName;
        QString title;  // the header line, empty for none; a title brings the caption row
        bool emptyListCheck = false;
    };
    // Export settings of the screen, and its footer lines made at export time.
    virtual ExportSettings exportSettings() const = 0;
    virtual QStringList footerLines() const { return {}; }

    // Controls in the group 查询条件, in the order they are added.
    QComboBox* addBox(const char* name, const QString& caption, BoxKeys keys);
    QLineEdit* addCardField(const char* name, const QString& caption);
    QLineEdit* addTotal(const char* name, const QString& caption);
    // Puts an extra widget (a detail list) under the totals.
    void addBelow(QWidget* widget, int stretch = 0);

    // The pickers' dates to today; withTime also sets the current time of day.
    void resetDates(bool withTime);
    // The date range of the pickers; the pickers take the range's times.
    DateRange takeDateRange();
    // A card field's number with leading zeros, written back into the field.
    QString paddedCardNumber(QLineEdit* field);
    // Fills a box with its list (全部 first when allEntry), selecting the first entry
    // when one is given, else leaving the text empty.
    void fillBox(QComboBox* box, const QStringList& names, bool allEntry);
    // The box's text, or empty when it reads 全部.
    static QString filterText(const QComboBox* box);

    // Empties the list and reads it on a thread of its own through connections
    // like those of dm: the rows show block by block as they are read, the
    // screen stays free meanwhile (查询 again starts over, closing stops it), and
    // job's finish step shows the totals once all is read. A database error is
    // shown as every action shows it; the rows read before it stay. Export
    // waits for the whole list: 导出 is off while a read goes on.
    void readList(DbSession& dm, BackgroundRead::Job job);

    // The date text of a picker, for footer lines.
    QString startDateText() const;
    QString endDateText() const;
    QString nowText() const;

    QDateTimeEdit* qsrq;
    QDateTimeEdit* zzrq;
    QPushButton* Button1;
    QPushButton* Button2;

    void hideEvent(QHideEvent* event) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    ReportView* m_list;
    ListFill* m_fill;
    QLabel* m_readState;
    QGroupBox* m_filters;
    QGridLayout* m_filterGrid;
    QHBoxLayout* m_totals;
    QVBoxLayout* m_layout;
    int m_filterCount = 0;
};

}  // namespace velstra
