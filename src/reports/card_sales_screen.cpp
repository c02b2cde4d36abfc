/*
 * Builds the card sales report: a filtered list of card sales on top and, below it, two detail
 * lists with the item lines and the points of the sale the user clicks. Button1Click reads the
 * period's sales through queryCardSales and fills the row count and amount once the read ends. A
 * click on a row calls ListView1Click, which asks cardSaleLines and cardSalePoints for that sale's
 * 流水号. FormShow empties every list and field and refills the unit and operator boxes each time the
 * screen opens, so no result carries over between openings.
 */
#include "reports/card_sales_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "reports/member_ledgers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace velstra {

namespace {
// Wraps one detail list in a titled group box, names it for lookup and accessibility, and appends
// the box to the shared row so the two lists sit side by side.
ReportList* detailList(QWidget* parent, const char* name, const QStringList& captions,
                       const QList<int>& widths, const QString& group, QHBoxLayout* row) {
    auto* box = new QGroupBox(group, parent);
    auto* list = new ReportList(box);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(group);
    list->setColumns(captions, widths);
    (new QHBoxLayout(box))->addWidget(list);
    row->addWidget(box);
    return list;
}
}  // namespace

CardSalesScreen::CardSalesScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("TForm_xfmxb"), QStringLiteral("消费明细表"),
                   QStringLiteral("ListView1"),
                   {{QString(), 5}, {QStringLiteral("流水号"), 150}, {QStringLiteral("卡号"), 100},
                    {QStringLiteral("姓名"), 80}, {QStringLiteral("单位"), 80},
                    {QStringLiteral("消费额"), 60}, {QStringLiteral("余额"), 60},
                    {QStringLiteral("操作员"), 80}, {QStringLiteral("日期"), 200}},
                   QStringLiteral("数据导出")) {
    Edit3 = addCardField("Edit3", QStringLiteral("卡号"));
    dw = addBox("dw", QStringLiteral("单位"), BoxKeys::Typing);
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Typing);
    Edit1 = addTotal("Edit1", QStringLiteral("记录个数"));
    Edit2 = addTotal("Edit2", QStringLiteral("金额小计"));

    auto* details = new QWidget(this);
    auto* row = new QHBoxLayout(details);
    row->setContentsMargins(0, 0, 0, 0);
    // These seven captions and widths match the seven cells cardSaleLines returns per line,
    // starting with its blank narrow cell.
    ListView2 = detailList(this, "ListView2",
                           {QString(), QStringLiteral("流水号"), QStringLiteral("项目名"),
                            QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("折扣"),
                            QStringLiteral("折后单价")},
                           {2, 150, 80, 60, 50, 50, 100}, QStringLiteral("流水信息"), row);
    ListView3 = detailList(this, "ListView3",
                           {QString(), QStringLiteral("流水号"), QStringLiteral("本次积分"),
                            QStringLiteral("积分类别")},
                           {2, 150, 100, 100}, QStringLiteral("积分信息"), row);
    ListView2->setEmptyHint(QStringLiteral("单击上面的一笔消费，这里列出它的项目"));
    ListView3->setEmptyHint(QStringLiteral("单击上面的一笔消费，这里列出它的积分"));
    details->setMaximumHeight(180);
    addBelow(details);
    // The detail lists follow a click; moving the selection by keys does not refill them.
    connect(list(), &QAbstractItemView::clicked, this, [this] { runAction([this] { ListView1Click(); }); });
}

void CardSalesScreen::FormShow() {
    list()->clearRows();
    ListView2->clearRows();
    ListView3->clearRows();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    resetDates(true);
    runAction([this] {
        fillBox(dw, unitNames(m_ctx.app.reportDm()), false);
        fillBox(czy, operatorNames(m_ctx.app.reportDm()), false);
    });
    Button1->setFocus();
}

void CardSalesScreen::Button1Click() {
    // The kind slot is left empty because queryCardSales has no kind clause; unit and operator are
    // passed as the boxes show them, and queryLedger adds no clause for an empty text.
    MemberLedgerFilter f{takeDateRange(), paddedCardNumber(Edit3), dw->currentText(), QString(),
                         czy->currentText()};
    // The detail lists and totals are cleared first because they describe the previous result; the
    // totals are set again only by the lambda returned from the read callback, after
    // queryCardSales has counted the rows.
    ListView2->clearRows();
    ListView3->clearRows();
    Edit1->clear();
    Edit2->clear();
    readList(m_ctx.app.reportDm(), [this, f](ReportSessions dm, ReportRows& rows, const Progress& progress) {
        const LedgerTotals totals = queryCardSales(dm, f, rows, progress);
        return [this, totals] {
            Edit1->setText(QString::number(totals.count));
            Edit2->setText(totals.amount.text());
        };
    });
}

void CardSalesScreen::ListView1Click() {
    const int row = list()->selectedRow();
    if (row < 0) {
        return;
    }
    // Column 1, not 0, holds the 流水号, because the list's first column is the blank 5-wide one;
    // both detail queries are keyed on this value.
    const QString liushh = list()->cell(row, 1);
    ListView2->clearRows();
    for (const QStringList& line : cardSaleLines(m_ctx.app.reportDm(), liushh)) {
        ListView2->addRow(line);
    }
    ListView3->clearRows();
    for (const QStringList& points : cardSalePoints(m_ctx.app.reportDm(), liushh)) {
        ListView3->addRow(points);
    }
}

ReportScreen::ExportSettings CardSalesScreen::exportSettings() const {
    return {QStringLiteral("消费信息表"), QString(), false};
}

}  // namespace velstra
