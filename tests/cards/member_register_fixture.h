/*
 * RegisterTest opens MemberRegisterScreen after inserting two units and five members through the
 * session's lookup Statement, with operator code 0002 set before opening. Its helpers read or set
 * line edits by object name and run the filter query through Button1. They read ListView1 card
 * numbers from column 1 or whole rows cell by cell, and select a member by listing everything and
 * clicking its row. Tests derived from it drive the register, and the edit dialog reached from it,
 * through these helpers.
 */
#pragma once
// The member register opened over a handful of members: two units, a lost card,
// a card whose remark is not empty, birthdays around March, one without.

#include "ui/widgets_ui.h"
#include "card_test_support.h"
#include "cards/member_register_screen.h"
#include "lists/report_view_ui.h"
#include "support/screen_fixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace velstra::test {

// Filled by position in beforeOpen, so the field order matters; a state of 正常卡 and an empty remark
// are the defaults that most members take.
struct MemberRow {
    QString number;
    QString name;
    QString unit;
    QString phone;
    double balance = 0;
    qint64 points = 0;
    QString birthday;
    QString state = QStringLiteral("正常卡");
    QString remark = QStringLiteral("");
};

class RegisterTest : public ScreenTest<MemberRegisterScreen> {
protected:
    void beforeOpen() override {
        for (const char* unit : {"市一中", "市二中"}) {
            execSql(QStringLiteral("insert into danwbiao (danwmingch,danwdizh,dianhhaom) "
                                   "values ('%1','单位地址','010-1')")
                        .arg(QString::fromUtf8(unit)));
        }
        // Card 56: balance 10.5, 3 points, birthday 0315.
        addMember({"0000000056", QStringLiteral("张三"), QStringLiteral("市二中"), "13800000001",
                   10.5, 3, "0315"});
        addMember({"0000000012", QStringLiteral("李四"), QStringLiteral("市二中"), "13800000002",
                   20, 4, "0301", QStringLiteral("挂失卡")});
        addMember({"0000000003", QStringLiteral("王五"), QStringLiteral("市一中"), "13800000003",
                   7.25, 0, "0331", QStringLiteral("正常卡"), QStringLiteral("旧卡")});
        // Card 99 has no phone and no birthday but the most points, 120.
        addMember({"0000000099", QStringLiteral("赵六"), QStringLiteral("市一中"), "",
                   1, 120, ""});
        addMember({"0000000100", QStringLiteral("张三"), QStringLiteral("市一中"), "13800000005",
                   0.1, 1, "0401"});
        // Set before the screen opens, so the screen sees this operator code.
        session().czydm = "0002";
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (!screen) {
            return;
        }
        ListView1 = find<ReportView>("ListView1");
    }

    void addMember(const MemberRow& m) {
        // Named binds let the balance go in as a float and kaikriq as a date-time on each engine;
        // zhifmim is the fixed literal 580247.
        Statement& st = dm().lookup;
        st.setSql(QStringLiteral(
            "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
            "beizh,kaikriq,kazhtaidaim,jfye,hysr) values (:a1,:a2,:a3,:a4,:a5,:a6,'580247',:a8,"
            ":a9,:a10,:a11,:a12)"));
        st.bindText("a1", m.number).bindText("a2", m.name).bindText("a3", m.phone);
        st.bindText("a4", QStringLiteral("学府路1号")).bindText("a5", m.unit);
        st.bindFloat("a6", m.balance).bindText("a8", m.remark);
        st.bindDateTime("a9", QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        st.bindText("a10", m.state).bindInt("a11", m.points).bindText("a12", m.birthday);
        st.exec();
    }

    QString text(const char* name) { return find<QLineEdit>(QString::fromLatin1(name))->text(); }
    void setText(const char* name, const QString& text) {
        find<QLineEdit>(QString::fromLatin1(name))->setText(text);
    }
    void query() {
        find<QPushButton>("Button1")->click();
        waitForReads();
    }
    // Column 1 holds the card number; column 0 of each row is empty.
    QStringList numbers() {
        QStringList n;
        for (int r = 0; r < ListView1->rowCount(); ++r) {
            n << ListView1->cell(r, 1);
        }
        return n;
    }
    QStringList registerRow(int row) {
        QStringList cells;
        for (int c = 0; c < ListView1->table()->columnCount(); ++c) {
            cells << ListView1->cell(row, c);
        }
        return cells;
    }
    // Lists everything and clicks the member's row.
    void select(const QString& number) {
        // Runs the query first so the member is certainly listed and its row index can be found.
        query();
        const int row = numbers().indexOf(number);
        ASSERT_GE(row, 0) << number.toStdString();
        clickRow(ListView1, row);
        // Checks that the click really selected the row before callers rely on the selection.
        ASSERT_EQ(ListView1->selectedRow(), row);
    }

    ReportView* ListView1 = nullptr;
};

}  // namespace velstra::test
