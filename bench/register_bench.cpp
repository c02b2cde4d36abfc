// The member register over 100,000 members on SQLite: the query into the
// compact rows, the whole 查询 of the screen (rows, list and totals), the
// birthday query and the export of the list to a workbook. The totals are
// checked against the exact sum in cents; a wrong total fails the run.
//
//   build/register_bench [--members=N] [--benchmark_filter=...]

#include "core/app_context.h"
#include "core/helpers.h"
#include "core/schema.h"
#include "ui/screen_context_ui.h"
#include "cards/member_register.h"
#include "cards/member_register_screen.h"
#include "lists/report_view_ui.h"
#include "lists/xlsx_export.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace velstra;

namespace {

// Stands in for message boxes so no dialog blocks a run: shown text is kept in last instead of
// being displayed, and every question is answered yes, so any confirmation a screen asks for goes
// ahead.
class SilentMessages : public Messages {
public:
    void show(QWidget*, const QString& text, const QString&, MessageIcon) override {
        last = text;
    }
    bool ask(QWidget*, const QString&, const QString&, MessageIcon) override { return true; }
    QString last;
};

// Answers every save prompt with an empty name, so no file dialog opens during a run.
class NoFiles : public FileDialogs {
public:
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
};

// Everything the benchmarks share, built once in main and reached through world: the database
// session, the application and screen contexts, and the expected totals that populate adds up
// while it writes the members.
struct World {
    QTemporaryDir dir;
    DbSession dm{QStringLiteral("bench")};
    std::unique_ptr<AppContext> app;
    SilentMessages messages;
    NoFiles files;
    std::unique_ptr<ScreenContext> ctx;
    // Set from --members=N before populate runs; the member count check, the unit filter and the
    // birthday query all scale with it.
    int members = 100000;
    qint64 cents = 0;   // exact sum of the balances, in cents
    qint64 points = 0;
    double naive = 0;   // the balances added one by one, as a plain double sum
    // Formats the exact cent sum as a yuan amount, the text the screen's balance field is compared
    // against; e.g. 12345 cents gives the double 123.45 before formatting.
    QString balanceText() const {
        return floatToText(static_cast<double>(cents) / 100.0);
    }
};

// Set only between populate and the end of the benchmarks, since the benchmark functions take no
// argument that could carry the world.
World* world = nullptr;

// Creates the SQLite database in the temporary directory, then its schema and contexts, then
// writes w.members members with random balances and points. Each value is added into w.cents,
// w.points and w.naive so the totals can be checked afterwards.
void populate(World& w) {
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = w.dir.filePath(QStringLiteral("bench.db"));
    // An empty file is created first, and the session is then opened on it.
    QFile create(s.databaseName);
    create.open(QIODevice::WriteOnly);
    create.close();
    w.dm.open(s);
    initDatabase(w.dm, InitOptions{});
    w.app = std::make_unique<AppContext>(w.dm, w.dir.filePath(QStringLiteral("confg.ini")));
    w.ctx = std::make_unique<ScreenContext>(ScreenContext{*w.app, w.messages, w.files});

    // A fixed seed, so every run writes the same members and reaches the same totals.
    QRandomGenerator random(20260314);
    // All inserts go in one transaction, committed once after the loop.
    Transaction transaction(w.dm);
    Statement& st = w.dm.primary;
    // The same statement is given its SQL and its bindings again for each member.
    for (int i = 0; i < w.members; ++i) {
        const qint64 cents = random.bounded(0, 500000);  // up to 4999.99 yuan
        const qint64 points = random.bounded(0, 3000);
        const double balance = static_cast<double>(cents) / 100.0;
        w.cents += cents;
        w.points += points;
        w.naive += balance;
        // Months run 1 to 12 and days 1 to 28, so every generated birthday exists in every month.
        const int month = random.bounded(1, 13);
        const int day = random.bounded(1, 29);
        st.setSql(QStringLiteral(
            "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
            "beizh,kaikriq,kazhtaidaim,jfye,hysr) values (:a1,:a2,:a3,:a4,:a5,:a6,'580247','',"
            ":a9,:a10,:a11,:a12)"));
        // Distinct ascending numbers seven apart: i = 0 gives 1000000000, and i = 3 gives
        // 1000000021.
        st.bindText(QStringLiteral("a1"), QString::number(1000000000LL + i * 7));
        st.bindText(QStringLiteral("a2"), QStringLiteral("会员%1").arg(i));
        st.bindText(QStringLiteral("a3"), QString::number(13800000000LL + i));
        // 500 addresses and 50 units cycle over the members, so a filter on one unit such as 单位7
        // matches one member in 50, which is 2000 of 100,000.
        st.bindText(QStringLiteral("a4"), QStringLiteral("学府路%1号").arg(i % 500));
        st.bindText(QStringLiteral("a5"), QStringLiteral("单位%1").arg(i % 50));
        st.bindFloat(QStringLiteral("a6"), balance);
        // Opening dates cycle through 1100 days from 2023-01-01.
        st.bindDateTime(QStringLiteral("a9"),
                        QDateTime(QDate(2023, 1, 1).addDays(i % 1100), QTime(0, 0)));
        // Every twentieth member gets 挂失卡 and all others get 正常卡.
        st.bindText(QStringLiteral("a10"), i % 20 == 0 ? QStringLiteral("挂失卡")
                                                        : QStringLiteral("正常卡"));
        st.bindInt(QStringLiteral("a11"), points);
        // Every tenth member has no birthday; the rest get month and day as four digits, e.g.
        // month 3 and day 7 give "0307".
        st.bindText(QStringLiteral("a12"), i % 10 == 0 ? QString()
                                                       : padZeros(QString::number(month), 2) +
                                                             padZeros(QString::number(day), 2));
        st.exec();
    }
    transaction.commit();
}

// Fails the run on the first of three mismatches, checked in order: member count, balance total,
// points total.
void checkTotals(benchmark::State& state, const RegisterTotals& totals) {
    if (totals.count != world->members) {
        state.SkipWithError("wrong member count");
    } else if (totals.balance != Money::fromUnits(world->cents * 100)) {
        state.SkipWithError(("balance total " + totals.balance.text() + " is not " +
                             world->balanceText()).toStdString().c_str());
    } else if (totals.points != world->points) {
        state.SkipWithError("wrong points total");
    }
}

// Each iteration fills new empty rows, so every query starts from nothing; the totals and byte
// count kept are those of the last iteration.
void BM_RegisterQuery(benchmark::State& state) {
    RegisterTotals totals;
    size_t bytes = 0;
    for (auto _ : state) {
        ReportRows rows(RegisterColumnCount);
        totals = queryRegister(world->dm, RegisterFilter{}, rows);
        bytes = rows.memoryBytes();
    }
    checkTotals(state, totals);
    state.counters["rows"] = static_cast<double>(totals.count);
    state.counters["row_MB"] = static_cast<double>(bytes) / 1e6;
    // The label puts the queried total beside the exact sum and beside the plain double sum of the
    // same balances, so any drift of the double sum shows.
    state.SetLabel(("total " + totals.balance.text() + " (exact " + world->balanceText() +
                    ", plain double sum " + floatToText(world->naive) + ")")
                       .toStdString());
}

// Drives the member register screen as an operator would: Button1 is pressed and the background
// read is waited on. Edit3 and Edit4 are then read as the card count and the balance total shown.
void BM_RegisterScreenQuery(benchmark::State& state) {
    MemberRegisterScreen screen(*world->ctx);
    screen.show();
    auto* edit4 = screen.findChild<QLineEdit*>(QStringLiteral("Edit4"));
    auto* edit3 = screen.findChild<QLineEdit*>(QStringLiteral("Edit3"));
    auto* button1 = screen.findChild<QPushButton*>(QStringLiteral("Button1"));
    for (auto _ : state) {
        // The register is read in the background: the time runs until the
        // whole list and its totals are in (the screen's event loop runs
        // meanwhile, as it does for an operator), then the list repaints.
        QEventLoop loop;
        // Connected before the click, so a read that ends quickly still quits the loop.
        const auto ended =
            QObject::connect(screen.fill(), &ListFill::readingChanged, [&](bool reading) {
                if (!reading) {
                    loop.quit();
                }
            });
        button1->click();
        loop.exec();
        // Disconnected each iteration, so no handler outlives the loop it quits.
        QObject::disconnect(ended);
        QApplication::processEvents();  // the list repaints with its new rows
    }
    // The shown balance must equal the exact sum's text and the shown count must equal the member
    // count; otherwise the run fails with what the screen shows.
    if (edit4->text() != world->balanceText() || edit3->text().toInt() != world->members) {
        state.SkipWithError(("screen shows " + edit3->text() + " cards, " + edit4->text())
                                .toStdString().c_str());
    }
    state.counters["rows"] = edit3->text().toDouble();
    state.SetLabel(("卡余额小计 " + edit4->text()).toStdString());
}

// The yardstick: the sqlite3 shell printing the register's shown columns of
// every member, in the register's order, to /dev/null; a process per run, as
// an administrator would run it.
void BM_RegisterShell(benchmark::State& state) {
    // The database path is quoted for the shell; the statement selects ten columns ordered by
    // bianh.
    const QString command =
        QStringLiteral("sqlite3 '%1' \"select bianh,xingm,damwmingch,danwdizh,dianhhaom,kaye,"
                       "kazhtaidaim,kaikriq,jfye,hysr from huiyjibxinx order by bianh\" > /dev/null")
            .arg(world->dir.filePath(QStringLiteral("bench.db")));
    for (auto _ : state) {
        // Wall-clock time per run, process start included, reported through UseManualTime.
        const auto start = std::chrono::steady_clock::now();
        // A nonzero exit from the shell fails the benchmark and stops its loop.
        if (std::system(command.toLocal8Bit().constData()) != 0) {
            state.SkipWithError("the sqlite3 shell failed (is it installed?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// Registered right after its definition, ahead of the BENCHMARK lines below, so with no filter it
// runs first.
BENCHMARK(BM_RegisterShell)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Queries the register filtered to one unit; with the generated data, one member in 50 matches.
void BM_RegisterFilterByUnit(benchmark::State& state) {
    RegisterFilter filter;
    filter.unit = QStringLiteral("单位7");
    RegisterTotals totals;
    for (auto _ : state) {
        ReportRows rows(RegisterColumnCount);
        totals = queryRegister(world->dm, filter, rows);
    }
    state.counters["rows"] = static_cast<double>(totals.count);
}

void BM_BirthdayQuery(benchmark::State& state) {
    RegisterTotals totals;
    for (auto _ : state) {
        ReportRows rows(RegisterColumnCount);
        // The range 0301 to 0331 spans the March month-day texts written by populate.
        totals = queryBirthdays(world->dm, QStringLiteral("0301"), QStringLiteral("0331"), rows);
    }
    state.counters["rows"] = static_cast<double>(totals.count);
}

// The register is queried once outside the timed loop, so only writing the workbook is measured.
// Each iteration overwrites the same file, and file_MB is the size of the last one.
void BM_RegisterExport(benchmark::State& state) {
    ReportRows rows(RegisterColumnCount);
    queryRegister(world->dm, RegisterFilter{}, rows);
    const QString path = world->dir.filePath(QStringLiteral("register.xlsx"));
    WorkbookLayout layout;
    layout.sheetName = QStringLiteral("智能卡信息表");
    for (auto _ : state) {
        // An outcome other than Written fails the run, but the loop carries on.
        if (writeWorkbook(path, layout, registerColumns(), rows).outcome != ExportOutcome::Written) {
            state.SkipWithError("export failed");
        }
    }
    state.counters["rows"] = static_cast<double>(rows.rowCount());
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_RegisterQuery)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RegisterScreenQuery)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RegisterFilterByUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BirthdayQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterExport)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Offscreen unless a platform is already set, so the screen runs without a display.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    World w;
    for (int i = 1; i < argc; ++i) {
        // --members=N is read by hand before benchmark::Initialize; a value atoi cannot read gives
        // 0 members.
        if (std::strncmp(argv[i], "--members=", 10) == 0) {
            w.members = std::atoi(argv[i] + 10);
        }
    }
    QApplication app(argc, argv);
    SetLocaleFormats();
    benchmark::Initialize(&argc, argv);
    // The data is written after benchmark::Initialize and before world is set, outside any timing.
    populate(w);
    world = &w;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Torn down in order of dependence: the screen context goes before the application context,
    // and both go before the session is closed.
    world = nullptr;
    w.ctx.reset();
    w.app.reset();
    w.dm.close();
    return 0;
}
