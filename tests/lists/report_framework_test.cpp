#include "reports/operation_log_screen.h"
#include "reports/ledger_fixture.h"
#include "lists/report_query.h"
#include "lists/xlsx_export.h"

#include <QDir>
#include <sys/stat.h>

using namespace velstra;
using namespace velstra::test;

TEST(SheetColumnWidth, PixelsByFourBetweenFiveAndFifty) {
    const QList<QPair<int, int>> cases = {{300, 50}, {100, 25}, {10, 2}, {2, 5}, {4, 1}, {0, 5}, {203, 50}};
    for (const auto& [pixels, width] : cases) {
        EXPECT_EQ(sheetColumnWidth(pixels), width) << pixels;
    }
}

TEST(ReportRows, KeepsEveryCellExactly) {
    ReportRows rows(3);
    const QString longCell(300, QChar(0x4e2d));
    rows.append({"", QStringLiteral("张三"), "0000000123"});
    rows.append({longCell, "x"});  // a missing cell reads empty
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(0), QStringList({"", QStringLiteral("张三"), "0000000123"}));
    EXPECT_EQ(rows.row(1), QStringList({longCell, "x", ""}));

    // Characters of one to four UTF-8 bytes come back whole; a lone surrogate
    // is kept as Qt's own conversion keeps it.
    const QString mixed = QStringLiteral("aé中") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
    const QString lone = QString(QChar(0xd800)) + QStringLiteral("x");
    rows.append({mixed, lone, QString(200, QChar(0x00e9))});
    EXPECT_EQ(rows.row(2), QStringList({mixed, QString::fromUtf8(lone.toUtf8()), QString(200, QChar(0x00e9))}));
    EXPECT_EQ(rows.cellBytes(2, 0), std::string_view(mixed.toUtf8().constData()));
}

// Rows built cell by cell from UTF-8 read as rows appended as text: missing
// cells empty, surplus ones dropped, long cells (a two-byte length) whole.
TEST(ReportRows, RowsBuiltFromBytesReadAsText) {
    const std::string longCell(300, 'x');
    const std::string chinese = QStringLiteral("张三").toStdString();
    struct Case {
        std::vector<std::string> bytes;
        QStringList text;
    };
    const std::vector<Case> cases = {
        {{"", chinese, "0000000123"}, {"", QStringLiteral("张三"), "0000000123"}},
        {{longCell}, {QString::fromStdString(longCell), "", ""}},
        {{"a", "b", "c", "surplus"}, {"a", "b", "c"}},
        {{}, {"", "", ""}},
    };
    ReportRows rows(3);
    for (const Case& c : cases) {
        for (const std::string& cell : c.bytes) {
            rows.addCell(std::string_view(cell));
        }
        rows.endRow();
    }
    rows.addCell(QStringLiteral("中"));
    rows.addNumber(-42);
    rows.endRow();
    ASSERT_EQ(rows.rowCount(), qsizetype(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows.row(static_cast<qsizetype>(i)), cases[i].text) << i;
    }
    EXPECT_EQ(rows.row(qsizetype(cases.size())), QStringList({QStringLiteral("中"), "-42", ""}));
}

// A list that takes another's rows over (the blocks a background read hands
// on) shows them after its own, in order, and goes on taking rows after them.
TEST(ReportRows, TakingRowsOverKeepsThemInOrder) {
    auto numbered = [](int from, int count) {
        ReportRows r(2);
        for (int i = from; i < from + count; ++i) {
            // Cells long enough that some blocks fill and others do not.
            r.append({QString::number(i), QString(i % 500, QChar(0x4e2d))});
        }
        return r;
    };
    ReportRows list(2);
    list.takeRows(numbered(0, 10));  // into an empty list
    list.takeRows(numbered(10, 20000));  // several blocks
    list.takeRows(ReportRows(2));  // nothing
    list.takeRows(numbered(20010, 7));
    list.append({"end", ""});
    ASSERT_EQ(list.rowCount(), 20018);
    for (int i = 0; i < 20017; i += 53) {
        EXPECT_EQ(list.row(i), QStringList({QString::number(i), QString(i % 500, QChar(0x4e2d))})) << i;
    }
    EXPECT_EQ(list.cell(20016, 0), "20016");
    EXPECT_EQ(list.cell(20017, 0), "end");

    ReportRows source = numbered(5, 3);
    list.takeRows(std::move(source));
    EXPECT_EQ(list.cell(20020, 0), "7");
    EXPECT_TRUE(source.isEmpty());  // NOLINT(bugprone-use-after-move): left empty on purpose
}

// Rows packed over many blocks, then rewritten into a second list while the
// first gives its blocks back: every cell arrives, the replaced ones changed, and
// the two lists never hold the whole list twice.
TEST(ReportRows, ARewriteOverManyBlocksKeepsEveryCellAndGivesMemoryBack) {
    ReportRows raw(3);
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        // Cells of 1 to 600 bytes, ASCII and Chinese, so rows end anywhere in a block.
        raw.append({QString::number(i), QString(i % 200, QChar(0x4e2d)), QString(i % 600, QLatin1Char('a'))});
    }
    const size_t whole = raw.memoryBytes();
    ASSERT_GT(whole, size_t(12) << 20);  // at least three blocks
    ReportRows rows(3);
    size_t most = 0;
    const bool done = rewriteRows(raw, rows, [&](qint64) {
        most = std::max(most, raw.memoryBytes() + rows.memoryBytes());
        return true;
    }, [](const ReportRows& r, qsizetype row, CellChanges& c) {
        c = {{0, r.cell(row, 0) + QStringLiteral("号")}};
    });
    ASSERT_TRUE(done);
    ASSERT_EQ(rows.rowCount(), count);
    for (int i = 0; i < count; i += 97) {
        EXPECT_EQ(rows.row(i), QStringList({QString::number(i) + QStringLiteral("号"), QString(i % 200, QChar(0x4e2d)),
                                            QString(i % 600, QLatin1Char('a'))}))
            << i;
    }
    EXPECT_EQ(rows.row(count - 1).at(0), QString::number(count - 1) + QStringLiteral("号"));
    EXPECT_LT(most, whole + whole / 2);
}

// A cancelled or failed export leaves no file of its own, and an earlier file
// of the same name as it was.
TEST(WriteWorkbook, CancelAndFailureLeaveNothingBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    const QList<ReportColumn> columns = {{"a", 40}, {"b", 40}};
    ReportRows rows(2);
    for (int i = 0; i < 5000; ++i) {
        rows.append({QString::number(i), "x"});
    }
    ASSERT_EQ(writeWorkbook(path, {"s", {}, false, {}}, columns, rows).outcome, ExportOutcome::Written);
    // A new file's permissions, not the owner-only ones of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, 0666 & ~mask);
    const QByteArray earlier = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    ReportRows other(2);
    for (int i = 0; i < 5000; ++i) {
        other.append({"y", "y"});
    }
    const ExportResult cancelled =
        writeWorkbook(path, {"s", {}, false, {}}, columns, other, [](qint64) { return false; });
    EXPECT_EQ(cancelled.outcome, ExportOutcome::Cancelled);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.xlsx"});

    const ExportResult failed = writeWorkbook(dir.filePath("missing/list.xlsx"), {"s", {}, false, {}}, columns, rows);
    EXPECT_EQ(failed.outcome, ExportOutcome::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

class OperationLogTest : public ReportTest<OperationLogScreen> {
protected:
    void beforeOpen() override {
        Ledger l = ledger();
        l.op("0101", QStringLiteral("甲"));
        l.log(at(kDay, 0, 0, 0, 500), "0101", QStringLiteral("甲"), QStringLiteral("登录"));
        l.log(at(kDay, 8, 30, 5), "0102", QStringLiteral("已删"), QStringLiteral("登录"));
    }
};
VELSTRA_DB_TEST_SUITE(OperationLogTest);

TEST_P(OperationLogTest, WholeLogOrOneNameAndBackspaceClears) {
    auto* czy = find<QComboBox>("czy");
    // Deleted operators are not offered, but their entries stay in the whole log.
    EXPECT_EQ(czy->findText(QStringLiteral("已删")), -1);
    EXPECT_EQ(czy->currentText(), "");
    runQuery();
    ReportView* v = view();
    ASSERT_EQ(v->rowCount(), 2);
    QStringList first = v->table()->rows().row(0), second = v->table()->rows().row(1);
    if (first.at(1) != "0101") {
        std::swap(first, second);
    }
    EXPECT_EQ(first, QStringList({"", "0101", QStringLiteral("甲"), "2026-03-14", QStringLiteral("登录")}));
    EXPECT_EQ(second.at(3), "2026-03-14 08:30:05");

    czy->setCurrentText(QStringLiteral("甲"));
    runQuery();
    EXPECT_EQ(v->rowCount(), 1);
    // Choose-only: typing is refused, Backspace empties the box.
    typeText(czy->lineEdit(), "x");
    EXPECT_EQ(czy->currentText(), QStringLiteral("甲"));
    pressKey(czy->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(czy->currentText(), "");
    runQuery();
    EXPECT_EQ(v->rowCount(), 2);

    // A name typed without the suffix gets it: the file opens as a workbook.
    files.nextSaveName = m_out.filePath("log");
    find<QPushButton>("Button2")->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_out.filePath("log.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("log")));

    // An export that cannot be written says why and leaves no file.
    files.nextSaveName = m_out.filePath("missing/log.xlsx");
    find<QPushButton>("Button2")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("数据导出失败：")));
}
