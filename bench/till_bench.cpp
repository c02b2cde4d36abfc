// The till under load: shown over a catalog of 5,000 items, and its basket
// buttons on a basket of 200 lines. Each figure includes repainting the screen.

#include "core/app_context.h"
#include "core/helpers.h"
#include "core/schema.h"
#include "ui/screen_context_ui.h"
#include "sales/till_screen.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

using namespace velstra;

namespace {

// The catalog holds 5,000 seeded items, and the button benchmarks work on a basket of 200 lines.
constexpr int kCatalogItems = 5000;
constexpr int kBasketLines = 200;

// show does nothing and ask always answers yes, so no message box ever blocks a benchmark loop.
class SilentMessages : public Messages {
public:
    void show(QWidget*, const QString&, const QString&, MessageIcon) override {}
    bool ask(QWidget*, const QString&, const QString&, MessageIcon) override { return true; }
};

// The save dialog stub always returns an empty file name.
class SilentFiles : public FileDialogs {
public:
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
};

// One SQLite database with the catalog, and one till over it, for the whole run.
struct TillBench {
    // An empty file is created first, then the schema, then 5,000 items in one transaction. Item i
    // gets price 5 + (i%97) × 0.37, so i = 100 gives 6.11. The two views are found by object name
    // after the first show; a renamed widget would leave these pointers null.
    TillBench() {
        ConnectionSettings settings;
        settings.engine = Engine::SQLite;
        settings.databaseName = dir.filePath(QStringLiteral("bench.db"));
        QFile create(settings.databaseName);
        create.open(QIODevice::WriteOnly);
        create.close();
        dm.open(settings);
        initDatabase(dm, InitOptions{});
        Transaction transaction(dm);
        Statement& q = dm.primary;
        for (int i = 1; i <= kCatalogItems; ++i) {
            q.setSql(
                QStringLiteral("insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values "
                               "(:a1,:a2,:a3,:a4)"));
            q.bindText(QStringLiteral("a1"), padCode(QString::number(i)));
            q.bindText(QStringLiteral("a2"), QStringLiteral("项目") + QString::number(i));
            q.bindFloat(QStringLiteral("a3"), 5 + (i % 97) * 0.37);
            q.bindText(QStringLiteral("a4"), QStringLiteral("备注"));
            q.exec();
        }
        transaction.commit();
        app = std::make_unique<AppContext>(dm, dir.filePath(QStringLiteral("confg.ini")));
        app->session.jfsn = QStringLiteral("1");
        app->session.jfdhfs = QStringLiteral("0");
        app->session.jfdh = QStringLiteral("2");
        // Members are destroyed in reverse order: till, then ctx, then app, then the stubs and dm.
        // The temporary directory goes last, so each object is freed before anything it refers to.
        ctx = std::make_unique<ScreenContext>(ScreenContext{*app, messages, files});
        till = std::make_unique<TillScreen>(*ctx);
        till->show();
        QApplication::processEvents();
        catalog = till->findChild<QTableView*>(QStringLiteral("ListView2"));
        basketList = till->findChild<QTableWidget*>(QStringLiteral("ListView1"));
    }

    // The fill starts with Button2Click, the 全部删除 of the benchmark below. It then double-clicks
    // catalog rows i×7 % 5000, which for 200 lines are 0, 7, 14 … 1393, all distinct.
    void fillBasket(int lines) {
        till->Button2Click();
        for (int i = 0; i < lines; ++i) {
            catalog->selectRow(i * 7 % kCatalogItems);
            till->ListView2DblClick();
        }
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    DbSession dm{QStringLiteral("bench")};
    SilentMessages messages;
    SilentFiles files;
    std::unique_ptr<AppContext> app;
    std::unique_ptr<ScreenContext> ctx;
    std::unique_ptr<TillScreen> till;
    QTableView* catalog = nullptr;
    QTableWidget* basketList = nullptr;
};

// The instance is a function-local static, built on first use after main has made QApplication.
// Every benchmark shares it, so the basket and till state carry from one benchmark to the next.
TillBench& bench() {
    static TillBench instance;
    return instance;
}

// Opening the till: its fields reset, 5,000 items read and listed, one repaint.
void BM_TillShowCatalog5000(benchmark::State& state) {
    TillBench& b = bench();
    for (auto _ : state) {
        // Hiding first makes each show run the till's opening path again.
        b.till->hide();
        b.till->show();
        QApplication::processEvents();
    }
    state.counters["items"] = b.catalog->model()->rowCount();
}
BENCHMARK(BM_TillShowCatalog5000)->Unit(benchmark::kMillisecond);

// One basket button on line 100 of 200, then its opposite, with the repaints.
void runButtonPair(benchmark::State& state, void (TillScreen::*button)(),
                   void (TillScreen::*opposite)()) {
    TillBench& b = bench();
    // Row 100 of 200 is selected. Each iteration presses a button and then its opposite, so the
    // basket returns to the same state every time.
    b.fillBasket(kBasketLines);
    b.basketList->selectRow(kBasketLines / 2);
    for (auto _ : state) {
        (b.till.get()->*button)();
        (b.till.get()->*opposite)();
        QApplication::processEvents();
    }
    state.counters["lines"] = b.basketList->rowCount();
}

void BM_BasketQuantityPlusMinus200(benchmark::State& state) {
    runButtonPair(state, &TillScreen::Button4Click, &TillScreen::Button5Click);
}
BENCHMARK(BM_BasketQuantityPlusMinus200)->Unit(benchmark::kMicrosecond);

void BM_BasketDiscountPlusMinus200(benchmark::State& state) {
    runButtonPair(state, &TillScreen::Button7Click, &TillScreen::Button8Click);
}
BENCHMARK(BM_BasketDiscountPlusMinus200)->Unit(benchmark::kMicrosecond);

// A catalog double-click adds line 201; 单个删除 takes it off again.
void BM_BasketAddAndDelete200(benchmark::State& state) {
    TillBench& b = bench();
    b.fillBasket(kBasketLines);
    for (auto _ : state) {
        // Row 4321 is not among the rows fillBasket picks, so the new line lands at index 200, and
        // that index is selected for deleting.
        b.catalog->selectRow(4321);
        b.till->ListView2DblClick();
        b.basketList->selectRow(kBasketLines);
        b.till->Button1Click();
        QApplication::processEvents();
    }
    state.counters["lines"] = b.basketList->rowCount();
}
BENCHMARK(BM_BasketAddAndDelete200)->Unit(benchmark::kMicrosecond);

// 全部删除 on 200 lines, and the 200 double-clicks that fill the basket again.
void BM_BasketFill200AndDeleteAll(benchmark::State& state) {
    TillBench& b = bench();
    for (auto _ : state) {
        // Each iteration is a full delete-all followed by 200 adds, processed once at the end.
        b.fillBasket(kBasketLines);
    }
    state.counters["lines"] = b.basketList->rowCount();
}
BENCHMARK(BM_BasketFill200AndDeleteAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the benchmark runs without a display; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    SetLocaleFormats();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The static TillBench outlives main, so the till is destroyed and the session closed here,
    // while QApplication still exists.
    bench().till.reset();
    bench().dm.close();
    return 0;
}
