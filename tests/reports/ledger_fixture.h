/*
 * Supplies the report screen tests with their data and helpers. Ledger inserts operator, unit,
 * item, member and ledger rows through one reused statement, exactly as the test passes the
 * values. ReportTest wraps a report screen with helpers that set the date pickers, press the query
 * button and wait, read list columns, and keep exports in a per-test directory. A test seeds rows
 * in beforeOpen through ledger(), queries, then compares list cells and text boxes. For exports it
 * compares the lines readWorkbook prints from the file against lines built with writtenCell.
 */
#pragma once
// Ledger rows written straight into the tables, the way the card, till and cash
// sale actions leave them, and a screen test around a report.

#include "lists/report_screen_ui.h"
#include "support/screen_fixture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QProcess>
#include <QPushButton>

namespace velstra::test {

// The day of the fixed test clock, and instants around it.
inline const QDate kDay(2026, 3, 14);
// No time zone is given, so Qt takes the result as local time; the ms argument lets a row sit a
// millisecond inside or outside a day.
inline QDateTime at(const QDate& d, int h, int m, int s, int ms = 0) {
    return QDateTime(d, QTime(h, m, s, ms));
}

// Holds the session's lookup statement by reference and reuses it: each method replaces its SQL,
// binds its values and runs it at once, so no insert is left pending between calls.
class Ledger {
public:
    explicit Ledger(DbSession& dm) : m_st(dm.lookup) {}
    // Only the code and name vary; the third column is always empty and dlbs is bound false.
    void op(const QString& code, const QString& name) {
        m_st.setSql("insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) values (:a,:b,'',:c)");
        m_st.bindText("a", code).bindText("b", name).bindBool("c", false).exec();
    }
    void unit(const QString& name) { run("insert into danwbiao (danwmingch) values (:a)", {name}); }
    // Every item gets 1 in danj and an empty beizh; members are inserted with 0 in kaye and jfye.
    void item(const QString& code, const QString& name) {
        run("insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values (:a,:b,1,'')",
            {code, name});
    }
    void member(const QString& card, const QString& name, const QString& unit) {
        run("insert into huiyjibxinx (bianh,xingm,damwmingch,kaye,jfye) values (:a,:b,:c,0,0)",
            {card, name, unit});
    }
    // Amounts pass through bindFloat as plain doubles, so a value such as 9.99 * 0.95 is stored
    // with whatever binary error it carries, and the exact-total tests depend on that.
    void deposit(const QString& card, double kae, const QString& kind, const QString& op,
                 const QDateTime& when) {
        m_st.setSql("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (:a,:b,:c,:d,:e)");
        m_st.bindText("a", card).bindFloat("b", kae).bindText("c", kind).bindText("d", op);
        m_st.bindDateTime("e", when).exec();
    }
    // Writes only the sale's header row. Its lines are added separately through cardLine with the
    // same liushh, and its points through points, so a test can leave either out.
    void cardSale(const QString& liushh, const QString& card, double xiaofe, double ye,
                  const QString& op, const QDateTime& when) {
        m_st.setSql("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
                    "values (:a,:b,:c,:d,'',:e,:f)");
        m_st.bindText("a", liushh).bindText("b", card).bindFloat("c", xiaofe);
        m_st.bindDateTime("d", when).bindText("e", op).bindFloat("f", ye).exec();
    }
    void cardLine(const QString& liushh, const QString& card, const QString& code, double je,
                  int shuol, double zk, double zhje) {
        m_st.setSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
                    "values (:a,:b,:c,:d,:e,:f,:g)");
        m_st.bindText("a", liushh).bindText("b", card).bindText("c", code).bindFloat("d", je);
        m_st.bindInt("e", shuol).bindFloat("f", zk).bindFloat("g", zhje).exec();
    }
    // An empty liushh, as for the 自由积分 row of the shared ledger, ties the points to no sale.
    void points(const QString& card, int jf, const QString& kind, const QString& op,
                const QDateTime& when, const QString& liushh) {
        m_st.setSql("insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) "
                    "values (:a,:b,:c,:d,:e,:f)");
        m_st.bindText("a", card).bindInt("b", jf).bindText("c", kind).bindText("d", op);
        m_st.bindDateTime("e", when).bindText("f", liushh).exec();
    }
    void cashSale(const QString& liushh, double ysje, double skje, double zlje, const QString& op,
                  const QDateTime& when) {
        m_st.setSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                    "values (:a,:b,:c,:d,:e,:f)");
        m_st.bindText("a", liushh).bindFloat("b", ysje).bindFloat("c", skje).bindFloat("d", zlje);
        m_st.bindDateTime("e", when).bindText("f", op).exec();
    }
    void cashLine(const QString& liushh, const QString& code, double je, int shuol, double zk,
                  double zhje) {
        m_st.setSql("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
                    "values (:a,:b,:c,:d,:e,:f)");
        m_st.bindText("a", liushh).bindText("b", code).bindFloat("c", je).bindInt("d", shuol);
        m_st.bindFloat("e", zk).bindFloat("f", zhje).exec();
    }
    void log(const QDateTime& when, const QString& code, const QString& name, const QString& what) {
        m_st.setSql("insert into history (sj,chaozyuandaim,caozyuanxming,caozzhaiy) "
                    "values (:a,:b,:c,:d)");
        m_st.bindDateTime("a", when).bindText("b", code).bindText("c", name).bindText("d", what).exec();
    }

private:
    // Binds the texts in order to :a, :b, :c and :d, the placeholder names used by every SQL
    // string passed here.
    void run(const char* sql, const QStringList& texts) {
        m_st.setSql(QString::fromUtf8(sql));
        static const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < texts.size(); ++i) {
            m_st.bindText(QString::fromLatin1(names[i]), texts.at(i));
        }
        m_st.exec();
    }
    Statement& m_st;
};

template <typename Screen>
class ReportTest : public ScreenTest<Screen> {
protected:
    Ledger ledger() { return Ledger(this->dm()); }
    ReportView* view(const char* name = "ListView1") {
        return this->template find<ReportView>(QString::fromLatin1(name));
    }
    // Sets both pickers to a day (or a range) and presses 查询.
    void query(const QDate& from = kDay, const QDate& to = kDay) {
        this->template find<QDateTimeEdit>("qsrq")->setDate(from);
        this->template find<QDateTimeEdit>("zzrq")->setDate(to);
        runQuery();
    }
    // Presses 查询 and waits until the list is read.
    void runQuery() {
        this->template find<QPushButton>("Button1")->click();
        waitForReads();
    }
    QString text(const char* name) {
        return this->template find<QLineEdit>(QString::fromLatin1(name))->text();
    }
    void choose(const char* box, const QString& entry) {
        this->template find<QComboBox>(QString::fromLatin1(box))->setCurrentText(entry);
    }
    // One column of every row of a list.
    QStringList columnTexts(ReportView* v, int column) {
        QStringList t;
        for (int r = 0; r < v->rowCount(); ++r) {
            t << v->cell(r, column);
        }
        return t;
    }
    // Exports go into m_out, a temporary directory removed with the fixture, so no two tests share
    // a file.
    QString exportPath(const QString& name = QStringLiteral("out.xlsx")) {
        return m_out.filePath(name);
    }
    // With VELSTRA_SCREENSHOT_DIR set, saves a picture of the screen there.
    void screenshot(const QString& name) {
        // Showing the screen before grab renders a laid-out window even in tests that never call
        // show.
        const QString dir = qEnvironmentVariable("VELSTRA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            this->screen->show();
            this->screen->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
    }
    QTemporaryDir m_out;
};

// How readWorkbook shows a list cell as written: text as text, an amount or
// count as a number with as many decimals shown as the list shows.
inline QString writtenCell(const QString& text, bool number) {
    if (!number) {
        return QLatin1Char('|') + text + QStringLiteral("|s|@");
    }
    // Worked example: "12.5" has its dot at index 2 of 4 characters, so it has one decimal and
    // format 0.0, giving |12.5|n|0.0. "100" has no dot and gives |100|n|0. The caller prefixes the
    // cell's coordinate.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = dot < 0 ? 0 : text.size() - dot - 1;
    return QLatin1Char('|') + text + QStringLiteral("|n|") +
           (decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0'));
}

// Reads a workbook back with openpyxl: "sheet", then one line per cell that
// holds a value, "A1|text|type", then one line per column width "width A|25".
inline QStringList readWorkbook(const QString& path) {
    // Cells are printed row by row and left to right as iter_rows gives them, and widths by sorted
    // column letter, truncated by int(); the expected lists in the tests follow this same order.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb.worksheets[0]\n"
        "print('sheet|' + ws.title + '|' + str(len(wb.worksheets)))\n"
        "for row in ws.iter_rows():\n"
        "  for c in row:\n"
        "    if c.value is not None: print(c.coordinate + '|' + str(c.value) + '|' + c.data_type + '|' + c.number_format)\n"
        "for k in sorted(ws.column_dimensions):\n"
        "  d = ws.column_dimensions[k]\n"
        "  if d.width: print('width ' + k + '|' + str(int(d.width)))\n");
    QProcess p;
    // Runs /usr/bin/python3 directly, so openpyxl must be installed for that interpreter. The run
    // waits at most 60 seconds, and a failing exit code is reported while its partial output is
    // still returned.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Empty lines are dropped, so only the sheet line, the cell lines and the width lines remain.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace velstra::test
