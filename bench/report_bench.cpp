// Report benchmarks: the card consumption journal filled from generated sale
// lines against the engine's own shell printing the same 13 columns from one
// joined statement, the export against libxlsxwriter writing the same cells
// alone, and scrolling the filled list. Sizes from BENCH_LINES (default
// 1,000,000), BENCH_CARDS (100,000) and BENCH_ITEMS (200); PostgreSQL runs too
// when VELSTRA_PG_HOST is set. `report_bench --generate` only makes the data.
// bench/run reports runs it all; see README.md.

#include "core/helpers.h"
#include "core/schema.h"
#include "lists/report_view_ui.h"
#include "reports/journal_screen.h"
#include "reports/sale_journals.h"
#include "lists/xlsx_export.h"
#include "longest_busy.h"
#include "report_data.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <xlsxwriter.h>

using namespace velstra;

namespace {

// Reads a numeric environment variable. Unset or empty gives fallback, while a value toLongLong
// cannot read gives 0.
qint64 fromEnvironment(const char* name, qint64 fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toLongLong();
}

// The ledger size comes from BENCH_LINES, BENCH_CARDS and BENCH_ITEMS, each falling back to
// LedgerShape's own default.
bench::LedgerShape benchShape() {
    bench::LedgerShape shape;
    shape.lines = fromEnvironment("BENCH_LINES", shape.lines);
    shape.cards = fromEnvironment("BENCH_CARDS", shape.cards);
    shape.items = fromEnvironment("BENCH_ITEMS", shape.items);
    return shape;
}

// Iterations of the engine benchmarks come from BENCH_ITERATIONS, 3 when unset.
int benchIterations() { return static_cast<int>(fromEnvironment("BENCH_ITERATIONS", 3)); }

// The resident memory now (VmRSS), or the most the process has held (VmHWM).
long rssMegabytes(const char* which = "VmRSS:") {
    // Scans /proc/self/status word by word until the key, then reads the kilobyte count after it.
    // If the key never appears the result is 0, and division is whole, so 1500 kB gives 1.
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == which) {
            status >> kb;
            break;
        }
    }
    return kb / 1024;
}

// One engine's benchmark database: the settings it was opened with, the open session, and the
// shell command that prints the same rows.
struct Target {
    ConnectionSettings settings;
    std::unique_ptr<DbSession> dm;
    QString shell;  // command printing the joined rows
};

// A function-local static, created on first use, holding one entry per engine; main clears it so
// the sessions close while the QApplication still exists.
std::map<Engine, Target>& targets() {
    static std::map<Engine, Target> t;
    return t;
}

// Cash sales beside the card sales, made once (data made before they were
// measured has none yet). True when they were made now.
bool addCashLedger(DbSession& dm, const bench::LedgerShape& shape) {
    // An empty cash journal table is the sign that the cash sales are still to be written.
    dm.primary.setSql(QStringLiteral("select count(*) as n from xianjxiaofmingxlius"));
    dm.primary.open();
    const bool none = dm.primary.integer(QStringLiteral("n")) == 0;
    dm.primary.close();
    if (none) {
        bench::generateCashLedger(dm, shape);
    }
    return none;
}

// Opens an engine's database once and caches it in targets(), so later calls return the same
// session. On first open, data is generated only when the database is new; the cash ledger is then
// added if missing and the shell command is built.
DbSession& openTarget(Engine engine) {
    Target& t = targets()[engine];
    if (t.dm) {
        return *t.dm;
    }
    const bench::LedgerShape shape = benchShape();
    if (engine == Engine::SQLite) {
        // The file name carries the shape's tag, so a database of the same shape is found again in
        // the temp directory on the next run and reused.
        const QString path = QDir::temp().filePath(QStringLiteral("velstra-bench-%1.db").arg(shape.tag()));
        // A missing file means fresh: it is created empty here, and the schema and ledger are
        // written after opening.
        const bool fresh = !QFile::exists(path);
        if (fresh) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
        }
        t.settings.engine = Engine::SQLite;
        t.settings.databaseName = path;
        t.dm = std::make_unique<DbSession>(QStringLiteral("bench-sqlite"));
        t.dm->open(t.settings);
        if (fresh) {
            initDatabase(*t.dm, InitOptions{});
            bench::generateLedger(*t.dm, shape);
        }
        addCashLedger(*t.dm, shape);
        t.shell = QStringLiteral("sqlite3 '%1' \"%2\" > /dev/null").arg(path, bench::journalShellStatement());
    } else {
        t.settings.engine = Engine::PostgreSQL;
        t.settings.dataSource = qEnvironmentVariable("VELSTRA_PG_HOST");
        t.settings.port = qEnvironmentVariable("VELSTRA_PG_PORT");
        t.settings.userId = qEnvironmentVariable("VELSTRA_PG_USER", QStringLiteral("postgres"));
        // The tag's hyphens become underscores in the database name, e.g. 1000000-100000c-200i
        // gives velstra_bench_1000000_100000c_200i.
        t.settings.databaseName = QStringLiteral("velstra_bench_%1").arg(shape.tag()).replace(QLatin1Char('-'), QLatin1Char('_'));
        bool fresh = false;
        {
            ConnectionSettings admin = t.settings;
            admin.databaseName = QStringLiteral("postgres");
            DbSession server(QStringLiteral("bench-pg-admin"));
            server.open(admin);
            server.primary.setSql(QStringLiteral("select 1 from pg_database where datname=:a"))
                .bindText(QStringLiteral("a"), t.settings.databaseName);
            // The database is created only when pg_database has no row with that name.
            fresh = !server.primary.exists();
            if (fresh) {
                server.execDirect(QStringLiteral("create database ") + t.settings.databaseName +
                                  QStringLiteral(" encoding 'UTF8' template template0"));
            }
        }
        t.dm = std::make_unique<DbSession>(QStringLiteral("bench-pg"));
        t.dm->open(t.settings);
        if (fresh) {
            initDatabase(*t.dm, InitOptions{});
            bench::generateLedger(*t.dm, shape);
            // analyze runs after generating so the planner has statistics for the new tables; it
            // runs again below if the cash ledger was just added.
            t.dm->execDirect(QStringLiteral("analyze"));
        }
        if (addCashLedger(*t.dm, shape)) {
            t.dm->execDirect(QStringLiteral("analyze"));
        }
        // psql with -At prints unaligned rows without headers, sent to /dev/null like the sqlite3
        // command.
        t.shell = QStringLiteral("psql -h '%1' -p '%2' -U '%3' -d '%4' -At -c \"%5\" > /dev/null")
                      .arg(t.settings.dataSource, t.settings.port, t.settings.userId,
                           t.settings.databaseName, bench::journalShellStatement());
    }
    return *t.dm;
}

// A range wide enough to take every generated sale, matching the dates in the shells' statements.
JournalFilter everyDate() { return {DateRange{QDate(2000, 1, 1), QDate(2100, 12, 31)}, {}, {}}; }

// Times queryCardJournal into 14-column rows and their hand-over to a model. The counters are
// overwritten each iteration, so the last one's are reported, and peakMB is the process's
// high-water mark, earlier benchmarks included.
void BM_JournalFill(benchmark::State& state, Engine engine) {
    DbSession& dm = openTarget(engine);
    for (auto _ : state) {
        // As the screen fills it: the rows read into the list's model, the
        // previous list given back first.
        ReportTableModel model;
        ReportRows rows(14);
        const JournalTotals totals = queryCardJournal(dm, everyDate(), rows, {});
        state.counters["rows"] = static_cast<double>(rows.rowCount());
        state.counters["rowsMB"] = static_cast<double>(rows.memoryBytes()) / 1048576.0;
        // The rows are moved into the model, not copied, so the model holds the only copy.
        model.setRows(std::move(rows));
        state.counters["peakMB"] = static_cast<double>(rssMegabytes("VmHWM:"));
    }
}

// The cash journal read as its screen reads it.
void BM_CashJournalFill(benchmark::State& state, Engine engine) {
    DbSession& dm = openTarget(engine);
    for (auto _ : state) {
        ReportTableModel model;
        // The cash journal rows have 8 columns, against 14 for the card journal.
        ReportRows rows(8);
        queryCashJournal(dm, everyDate(), rows, {});
        state.counters["rows"] = static_cast<double>(rows.rowCount());
        model.setRows(std::move(rows));
        state.counters["peakMB"] = static_cast<double>(rssMegabytes("VmHWM:"));
    }
}

// The card journal screen itself: 查询 pressed over every date, timed until the
// first rows are in its list (the first screenful) and until the read has
// ended with the totals shown; the screen's thread answers meanwhile.
void BM_ScreenFill(benchmark::State& state, Engine engine) {
    // The screen gets its own context over the target session, with a settings file in a temporary
    // directory that lives as long as the benchmark.
    DbSession& dm = openTarget(engine);
    QTemporaryDir dir;
    AppContext app(dm, dir.filePath(QStringLiteral("confg.ini")));
    BoxMessages messages;
    PlatformFileDialogs files;
    ScreenContext ctx{app, messages, files};
    CardJournalScreen screen(ctx);
    screen.resize(1024, 768);
    screen.open();
    auto* start = screen.findChild<QDateTimeEdit*>(QStringLiteral("qsrq"));
    auto* end = screen.findChild<QDateTimeEdit*>(QStringLiteral("zzrq"));
    auto* query = screen.findChild<QPushButton*>(QStringLiteral("Button1"));
    ReportTableModel* model = screen.list()->table();
    for (auto _ : state) {
        // The dates are set each iteration to cover every generated sale.
        start->setDate(QDate(2000, 1, 1));
        end->setDate(QDate(2100, 12, 31));
        QElapsedTimer clock;
        // Stays -1 if rowsInserted never fires during the fill.
        qint64 firstRows = -1;
        bench::LongestBusy busy;
        // The first rowsInserted after the click records when the first block of rows reached the
        // model; later ones are ignored.
        const auto firstBlock = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] {
            if (firstRows < 0) {
                firstRows = clock.elapsed();
            }
        });
        QEventLoop loop;
        // Connected before the click, so an early end of reading still quits the loop.
        const auto ended = QObject::connect(screen.fill(), &ListFill::readingChanged, [&](bool reading) {
            if (!reading) {
                loop.quit();
            }
        });
        // The clock and the busy timer start just before the click, so both measure from the
        // press.
        clock.start();
        busy.start();
        query->click();
        loop.exec();
        // The manual iteration time is the whole fill, converted from milliseconds to seconds,
        // e.g. 2500 ms reports 2.5.
        const qint64 all = clock.elapsed();
        // Both connections are dropped so handlers capturing this iteration's locals cannot fire
        // in the next.
        QObject::disconnect(firstBlock);
        QObject::disconnect(ended);
        state.SetIterationTime(static_cast<double>(all) / 1000.0);
        state.counters["firstRowsMs"] = static_cast<double>(firstRows);
        state.counters["longestBusyMs"] = static_cast<double>(busy.ms());
        state.counters["rows"] = static_cast<double>(model->rowCount());
        state.counters["peakMB"] = static_cast<double>(rssMegabytes("VmHWM:"));
    }
    // VELSTRA_BENCH_SHOT=file.png: the screen as the last fill left it, its
    // first sale selected, to look at.
    if (const QString shot = qEnvironmentVariable("VELSTRA_BENCH_SHOT"); !shot.isEmpty()) {
        // The first row is selected and rowChosen is emitted for it, so whatever listens to a
        // chosen row runs. A one-second local event loop then lets the screen settle before the
        // grab.
        screen.list()->selectRow(0);
        emit screen.list()->rowChosen(0);
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        screen.grab().save(shot);
    }
    screen.close();
    // The screen is closed and its fill waited on, with 60000 passed, before the screen, the
    // context and the temporary directory go out of scope.
    screen.fill()->waitUntilDone(60000);
}

void BM_ShellPrint(benchmark::State& state, Engine engine) {
    // Opened first, so the target's shell command has been built.
    openTarget(engine);
    const QByteArray command = targets()[engine].shell.toUtf8();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A nonzero exit, such as from a missing sqlite3 or psql, fails the benchmark and stops
        // its loop.
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("shell failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Read once from the SQLite target on first use and kept for the process, shared by the export,
// libxlsxwriter and scroll benchmarks; the first caller pays for the query before its timed loop.
ReportRows& journalRows() {
    static ReportRows rows = [] {
        ReportRows r(14);
        queryCardJournal(openTarget(Engine::SQLite), everyDate(), r, {});
        return r;
    }();
    return rows;
}

// Placeholder headings 列0 to 列13, each 80 wide, for the 14 columns of journalRows.
QList<ReportColumn> journalColumns() {
    QList<ReportColumn> c;
    for (int i = 0; i < 14; ++i) {
        c.append({QStringLiteral("列%1").arg(i), 80});
    }
    return c;
}

void BM_ExportWorkbook(benchmark::State& state) {
    const ReportRows& rows = journalRows();
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each iteration overwrites journal.xlsx in the temporary directory; a failure reports the
        // export's own error text.
        const ExportResult r = writeWorkbook(dir.filePath("journal.xlsx"), {QStringLiteral("消费信息流水表"), {}, false, {}},
                                             journalColumns(), rows);
        if (r.outcome != ExportOutcome::Written) {
            state.SkipWithError(r.error.toUtf8().constData());
        }
    }
    state.counters["rows"] = static_cast<double>(rows.rowCount());
}

// The same cells, already UTF-8 in memory, written by libxlsxwriter alone.
void BM_LibxlsxwriterAlone(benchmark::State& state) {
    const ReportRows& rows = journalRows();
    // All cells are flattened once into one UTF-8 string with each cell's end offset, so the timed
    // loop measures only libxlsxwriter. Cell k spans from the previous end to ends[k]: cells "ab",
    // "" and "c" give text "abc" and ends 2, 2, 3.
    std::string text;
    std::vector<size_t> ends;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < 14; ++c) {
            text += rows.cell(r, c).toStdString();
            ends.push_back(text.size());
        }
    }
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("alone.xlsx").toUtf8();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // constant_memory mode streams rows and needs them written in row order, which the nested
        // loops below keep.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "sheet");
        lxw_format* asText = workbook_add_format(book);
        // The "@" number format marks every written cell as text.
        format_set_num_format(asText, "@");
        size_t start = 0, k = 0;
        std::string cell;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            for (int c = 0; c < 14; ++c, ++k) {
                // An empty cell has an end equal to its start and is not written at all.
                if (ends[k] > start) {
                    cell.assign(text, start, ends[k] - start);
                    worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           cell.c_str(), asText);
                }
                // start advances even for skipped cells, keeping k and the offsets in step.
                start = ends[k];
            }
        }
        workbook_close(book);
    }
}

// Paging through the filled list: one viewport painted per page.
void BM_ViewScroll(benchmark::State& state) {
    ReportView view;
    view.setColumns(journalColumns());
    view.setRows(journalRows());
    view.resize(1000, 600);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        // Steps one page per iteration and wraps at the scroll bar's maximum; std::max(1, ...)
        // avoids a modulo by zero when everything fits. E.g. pageStep 30 and maximum 100 give 0,
        // 30, 60, 90, 20.
        bar->setValue((page++ * bar->pageStep()) % std::max(1, bar->maximum()));
        // Grabbing the viewport paints it; DoNotOptimize keeps the image from being discarded.
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
    // Resident memory after scrolling, with the whole journal loaded in the view.
    state.counters["rssMB"] = static_cast<double>(rssMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
    // Off screen unless a display is asked for (bench/run a11y fills on one).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SetLocaleFormats();
    // --generate and --anchor-sql are handled before benchmark::Initialize and return at once,
    // after the QApplication and locale formats are set up.
    if (argc > 1 && std::strcmp(argv[1], "--generate") == 0) {
        // Makes (or finds) the data of every engine in use, and says where.
        openTarget(Engine::SQLite);
        std::printf("sqlite: %s\n", qPrintable(targets()[Engine::SQLite].settings.databaseName));
        if (!qEnvironmentVariable("VELSTRA_PG_HOST").isEmpty()) {
            openTarget(Engine::PostgreSQL);
            std::printf("postgresql: %s\n", qPrintable(targets()[Engine::PostgreSQL].settings.databaseName));
        }
        // Cleared here so the sessions close before the QApplication is destroyed.
        targets().clear();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--anchor-sql") == 0) {
        // --anchor-sql [card|cash]: the journal's joined statement for the shells.
        const bool cash = argc > 2 && std::strcmp(argv[2], "cash") == 0;
        std::printf("%s\n",
                    (cash ? bench::cashJournalShellStatement() : bench::journalShellStatement())
                        .toUtf8()
                        .constData());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Resident memory before any benchmark, for the closing line on stderr.
    const auto rss0 = rssMegabytes();
    // SQLite always runs; PostgreSQL runs only when VELSTRA_PG_HOST is set, so the engine
    // benchmarks are registered here at run time rather than with BENCHMARK.
    std::vector<Engine> engines = {Engine::SQLite};
    if (!qEnvironmentVariable("VELSTRA_PG_HOST").isEmpty()) {
        engines.push_back(Engine::PostgreSQL);
    }
    for (Engine e : engines) {
        const std::string name = engineName(e).toStdString();
        benchmark::RegisterBenchmark(("JournalFill/" + name).c_str(), BM_JournalFill, e)
            ->Unit(benchmark::kMillisecond)->Iterations(benchIterations());
        benchmark::RegisterBenchmark(("CashJournalFill/" + name).c_str(), BM_CashJournalFill, e)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchIterations());
        // ScreenFill reports manual time: the fill duration measured inside it.
        benchmark::RegisterBenchmark(("ScreenFill/" + name).c_str(), BM_ScreenFill, e)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations());
        benchmark::RegisterBenchmark(("ShellPrint/" + name).c_str(), BM_ShellPrint, e)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations());
    }
    benchmark::RegisterBenchmark("ExportWorkbook", BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("LibxlsxwriterAlone", BM_LibxlsxwriterAlone)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("ViewScroll", BM_ViewScroll)->Unit(benchmark::kMillisecond)->Iterations(200);
    benchmark::RunSpecifiedBenchmarks();
    // VmHWM is the most resident memory held at any point in the run.
    std::fprintf(stderr, "resident memory: %ld MB at start, %ld MB at the end, %ld MB at most\n", rss0, rssMegabytes(),
                rssMegabytes("VmHWM:"));
    targets().clear();
    return 0;
}
