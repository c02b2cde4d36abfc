// A report list as a screen reader meets it: filled block by block, its rows,
// cells and captions read through the accessibility interfaces, also those of
// blocks added after the first cells were read; its children are the captions
// and the rows on screen only, so that a client walking every child pays for a
// screenful, not for every line. (What a client costs the fill is measured by
// bench/run a11y, on a real display and bus.)

#include "lists/report_view_ui.h"

#include <QAccessible>
#include <QAccessibleTableCellInterface>
#include <gtest/gtest.h>

using namespace velstra;

namespace {

ReportRows lines(int from, int count) {
    ReportRows rows(3);
    for (int i = from; i < from + count; ++i) {
        rows.append({QString(), QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')), QStringLiteral("张三%1").arg(i)});
    }
    return rows;
}

QString cellText(QAccessibleTableInterface* table, int row, int column) {
    QAccessibleInterface* cell = table->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
}

}  // namespace

TEST(ListAccessibility, EveryRowAndCellOfAListFilledBlockByBlockReads) {
    ReportView view;
    view.setAccessibleName(QStringLiteral("消费信息流水表"));
    view.setColumns({{QString(), 5}, {QStringLiteral("卡号"), 100}, {QStringLiteral("姓名"), 80}});
    view.resize(400, 300);
    view.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("消费信息流水表"));

    view.table()->appendRows(lines(0, 64));
    // Cells read before the next block keep reading right after it.
    EXPECT_EQ(cellText(table, 0, 1), "0000000000");
    EXPECT_EQ(cellText(table, 63, 2), QStringLiteral("张三63"));
    view.table()->appendRows(lines(64, 5000));
    view.table()->appendRows(lines(5064, 3));

    EXPECT_EQ(table->rowCount(), 5067);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->columnDescription(1), QStringLiteral("卡号"));
    // Children as Qt's tables number them: the captions, then each row behind
    // the (hidden) row header; only the rows down to the last one on screen.
    const int shown = view.rowAt(view.viewport()->height() - 1) + 1;
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 100);
    EXPECT_EQ(list->childCount(), (shown + 1) * 4);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), QStringLiteral("卡号"));
    EXPECT_EQ(list->child(2)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(list->child(6)->text(QAccessible::Name), "0000000000");
    EXPECT_EQ(list->indexOfChild(table->cellAt(2500, 2)), 2501 * 4 + 3);
    for (const int row : {0, 63, 64, 2500, 5066}) {
        EXPECT_EQ(cellText(table, row, 1), QStringLiteral("%1").arg(row, 10, 10, QLatin1Char('0'))) << row;
        EXPECT_EQ(cellText(table, row, 2), QStringLiteral("张三%1").arg(row)) << row;
        QAccessibleInterface* cell = table->cellAt(row, 2);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
    }
}
