// A report list filled while a screen reader listens: the card journal's list
// (14 columns) filled with BENCH_A11Y_LINES lines (default 100,000) on a real X
// display with the accessibility bridge on, the way the screen fills it (a first
// screenful, then a block every tenth of a second) or, for comparison, all at
// once with a model reset. Measures the time until the program is quiet again
// (its CPU has come to rest), its CPU time, and the longest the screen's thread
// went without taking its events. bench/run a11y runs it with and without a
// listening client; see README.md.
//
//   a11y_bench [--reset] [--lines N]

#include "lists/report_query.h"
#include "lists/report_view_ui.h"
#include "longest_busy.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace velstra;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

QList<ReportColumn> journalColumns() {
    const char* captions[] = {"",     "流水号", "卡号", "姓名", "单位",   "消费项目", "单价",
                              "数量", "小计",   "时间", "操作员", "折扣", "折后单价", "折后小计"};
    QList<ReportColumn> columns;
    for (const char* c : captions) {
        columns.append({QString::fromUtf8(c), 70});
    }
    return columns;
}

ReportRows journalLines(qint64 count, qint64 from) {
    ReportRows rows(14);
    for (qint64 i = from; i < from + count; ++i) {
        rows.append({QString(), QStringLiteral("2603%1").arg(i / 3, 8, 10, QLatin1Char('0')),
                     QStringLiteral("%1").arg(i % 100000, 10, 10, QLatin1Char('0')), QStringLiteral("张三"),
                     QStringLiteral("市一中"), QStringLiteral("洗车"), QStringLiteral("12.5"), QStringLiteral("2"),
                     QStringLiteral("25"), QStringLiteral("2026-03-14 09:26:53"), QStringLiteral("0101"),
                     QStringLiteral("0.95"), QStringLiteral("11.875"), QStringLiteral("23.75")});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool reset = false;
    qint64 lines = qEnvironmentVariableIntValue("BENCH_A11Y_LINES");
    if (lines <= 0) {
        lines = 100000;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reset") == 0) {
            reset = true;
        } else if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            lines = QByteArray(argv[++i]).toLongLong();
        }
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("消费信息流水表"));
    auto* view = new ReportView(&window);
    view->setObjectName(QStringLiteral("ListView1"));
    view->setAccessibleName(QStringLiteral("消费信息流水表"));
    view->setColumns(journalColumns());
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(1024, 700);
    window.show();
    // The window is up and the bridge has told the bus about it before the fill.
    QElapsedTimer settle;
    settle.start();
    QTimer wake;  // so that waiting for events never waits long
    wake.start(10);
    while (settle.elapsed() < 1500) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Blocks as the screen gets them from its read: a screenful, then what a
    // read of the card journal brings in a tenth of a second (about 25,000 lines).
    const qint64 blockLines = 25000;
    QElapsedTimer clock;
    bench::LongestBusy busy;
    const double cpu0 = cpuSeconds();
    clock.start();
    busy.start();
    qint64 filled = 0;
    if (reset) {
        view->setRows(journalLines(lines, 0));
        filled = lines;
    } else {
        QTimer feed;
        feed.setInterval(100);
        const auto handOn = [&] {
            const qint64 n = std::min(filled == 0 ? kFirstBlockRows : blockLines, lines - filled);
            view->table()->appendRows(journalLines(n, filled));
            filled += n;
            if (filled >= lines) {
                feed.stop();
            }
        };
        QObject::connect(&feed, &QTimer::timeout, handOn);
        handOn();
        feed.start();
        while (filled < lines) {
            app.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    const qint64 filledMs = clock.elapsed();
    // Quiet: a whole second in which the program used less than 2 % of a core.
    // Whatever a listening client asks for after the fill counts until then.
    const qint64 limitMs = qEnvironmentVariableIntValue("BENCH_A11Y_LIMIT_S") > 0
                               ? qEnvironmentVariableIntValue("BENCH_A11Y_LIMIT_S") * 1000LL
                               : 300000;
    double windowCpu = cpuSeconds();
    qint64 windowStart = clock.elapsed();
    qint64 quietAt = -1;
    while (clock.elapsed() < limitMs) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() - windowStart >= 1000) {
            const double now = cpuSeconds();
            if (now - windowCpu < 0.02) {
                quietAt = windowStart;
                break;
            }
            windowCpu = now;
            windowStart = clock.elapsed();
        }
    }
    const double cpu = cpuSeconds() - cpu0;
    std::printf("mode=%s lines=%lld rows=%d accessible=%d filled_ms=%lld quiet_ms=%lld cpu_s=%.2f "
                "longest_busy_ms=%lld\n",
                reset ? "reset" : "blocks", static_cast<long long>(lines), view->rowCount(),
                QAccessible::isActive() ? 1 : 0, static_cast<long long>(filledMs),
                static_cast<long long>(quietAt), cpu, static_cast<long long>(busy.ms()));
    std::fflush(stdout);
    // The listening client reads the list's rows and cells now.
    window.setWindowTitle(QStringLiteral("消费信息流水表 已读完"));
    QElapsedTimer hold;
    hold.start();
    const qint64 holdMs = qEnvironmentVariableIntValue("BENCH_A11Y_HOLD_MS");
    while (hold.elapsed() < holdMs) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return 0;
}
