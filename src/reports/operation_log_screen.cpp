/*
 * Report screen for the operation log, which has five list columns. On show, a choose-only
 * operator box is filled with operator names. The query button passes the chosen name to
 * queryOperationLog through readList. The qsrq and zzrq fields inherited from ReportScreen are
 * hidden with their labels, because this query takes no date range.
 */
#include "reports/operation_log_screen.h"

#include "reports/operation_log.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>

namespace velstra {

OperationLogScreen::OperationLogScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("TForm_czyxxb"), QStringLiteral("操作信息表"),
                   QStringLiteral("ListView1"),
                   {{QString(), 10}, {QStringLiteral("操作员代码"), 100},
                    {QStringLiteral("操作员名称"), 100}, {QStringLiteral("操作时间"), 150},
                    {QStringLiteral("操作内容"), 200}},
                   QStringLiteral("数据导出")) {
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::ChooseOnly);
    // No date range on this screen.
    for (QWidget* w : {static_cast<QWidget*>(qsrq), static_cast<QWidget*>(zzrq)}) {
        w->hide();
        // Labels are matched by buddy rather than by name, so any label bound to either field is
        // hidden with it.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->buddy() == w) {
                label->hide();
            }
        }
    }
}

void OperationLogScreen::FormShow() {
    runAction([this] { fillBox(czy, operatorNames(m_ctx.app.reportDm()), false); });
}

void OperationLogScreen::Button1Click() {
    // The text is copied before readList so the lambda never touches the box; empty text makes
    // queryOperationLog read every row.
    const QString name = czy->currentText();
    readList(m_ctx.app.reportDm(), [name](ReportSessions dm, ReportRows& rows, const Progress& progress) {
        // The row count returned here is not used.
        queryOperationLog(dm.read, name, rows, progress);
        return BackgroundRead::Finish();
    });
}

ReportScreen::ExportSettings OperationLogScreen::exportSettings() const {
    return {QStringLiteral("操作信息表"), QString(), false};
}

}  // namespace velstra
