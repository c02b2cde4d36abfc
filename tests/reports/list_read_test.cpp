// A report list read in the background: the first block shows while the rest
// is still to come, 查询 again or closing the screen stops the read, a failure
// is told and leaves the screen usable, and the totals come exact at the end.

#include "lists/background_read.h"
#include "reports/journal_screen.h"
#include "reports/ledger_fixture.h"

#include <QLabel>
#include <QMutex>
#include <QSemaphore>
#include <atomic>

using namespace velstra;
using namespace velstra::test;

namespace {

// Holds the reading thread after the first block it hands on, until the test
// lets it go, and notes how many rows each block brought the read to.
class FirstBlockGate {
public:
    FirstBlockGate() {
        BackgroundRead::setAfterBlockHook([this](qint64 handed) {
            bool hold = false;
            {
                QMutexLocker locker(&m_lock);
                m_handed << handed;
                hold = m_handed.size() == 1;
            }
            if (hold) {
                m_release.acquire();
            }
        });
    }
    ~FirstBlockGate() {
        letGo();
        BackgroundRead::setAfterBlockHook({});
    }
    void letGo() {
        if (!m_released.exchange(true)) {
            m_release.release();
        }
    }
    QList<qint64> handed() {
        QMutexLocker locker(&m_lock);
        return m_handed;
    }

private:
    QMutex m_lock;
    QList<qint64> m_handed;
    QSemaphore m_release;
    std::atomic<bool> m_released{false};
};

constexpr int kBusyLines = 300;

}  // namespace

// Operator 甲 sold kBusyLines lines of 0.1 (three each, at 95 % off nothing:
// added as doubles they drift), 乙 three lines.
class ListReadTest : public ReportTest<CardJournalScreen> {
protected:
    void beforeOpen() override {
        Ledger l = ledger();
        l.op("0101", QStringLiteral("甲"));
        l.op("0102", QStringLiteral("乙"));
        l.item("0001", QStringLiteral("洗车"));
        l.member("0000000123", QStringLiteral("张三"), QStringLiteral("市一中"));
        l.member("0000000456", QStringLiteral("李四"), QStringLiteral("市二中"));
        dm().beginTransaction();
        for (int i = 0; i < kBusyLines / 3; ++i) {
            const QString serial = QStringLiteral("2603140%1").arg(i, 5, 10, QLatin1Char('0'));
            l.cardSale(serial, "0000000123", 0.9, 0, "0101", at(kDay, 9, 0, i % 60));
            for (int k = 0; k < 3; ++k) {
                l.cardLine(serial, "0000000123", "0001", 0.1, 3, 1, 0.1);
            }
        }
        l.cardSale("260314900001", "0000000456", 3, 0, "0102", at(kDay, 10, 0, 0));
        for (int k = 0; k < 3; ++k) {
            l.cardLine("260314900001", "0000000456", "9999", 1, 1, 0.5, 0.5);
        }
        dm().commit();
    }
    void press(const char* name) { find<QPushButton>(QString::fromLatin1(name))->click(); }
    // Presses 查询 and waits (at most a minute) until the first rows show.
    void queryUntilRowsShow() {
        find<QDateTimeEdit>("qsrq")->setDate(kDay);
        find<QDateTimeEdit>("zzrq")->setDate(kDay);
        press("Button1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->rowCount() > 0; }, 60000));
    }
    // A row's member name, unit and item name, and what they are for the card.
    QStringList namesOf(int row) { return {view()->cell(row, 3), view()->cell(row, 4), view()->cell(row, 5)}; }
    static QStringList expectedNames(const QString& card) {
        if (card == "0000000123") {
            return {QStringLiteral("张三"), QStringLiteral("市一中"), QStringLiteral("洗车")};
        }
        return {QStringLiteral("李四"), QStringLiteral("市二中"), QStringLiteral("自助消费")};
    }
    QStringList operatorsShown() {
        QStringList ops = columnTexts(view(), 10);
        ops.removeDuplicates();
        return ops;
    }
};
VELSTRA_DB_TEST_SUITE(ListReadTest);

TEST_P(ListReadTest, TheFirstScreenfulShowsNamedWhileTheRestIsReadAndTheTotalsComeAtTheEnd) {
    FirstBlockGate gate;
    queryUntilRowsShow();
    ReportView* v = view();
    // The first block is in, its names looked up; the footer waits for the end
    // and the screen answers meanwhile, but export waits for the whole list.
    ASSERT_EQ(v->rowCount(), kFirstBlockRows);
    for (int r = 0; r < v->rowCount(); ++r) {
        EXPECT_EQ(namesOf(r), expectedNames(v->cell(r, 2))) << r;
    }
    EXPECT_TRUE(screen->fill()->reading());
    EXPECT_EQ(find<QLabel>("readState")->text(), QStringLiteral("正在查询…已读64条"));
    EXPECT_EQ(text("Edit1"), "");
    EXPECT_TRUE(find<QPushButton>("Button1")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("Button2")->isEnabled());
    screenshot(QStringLiteral("report_card_journal_reading"));

    gate.letGo();
    waitForReads();
    EXPECT_FALSE(screen->fill()->reading());
    ASSERT_EQ(v->rowCount(), kBusyLines + 3);
    EXPECT_EQ(gate.handed().constFirst(), kFirstBlockRows);
    EXPECT_EQ(gate.handed().constLast(), kBusyLines + 3);
    // Every line once, in the order read: the blocks neither repeat nor drop one.
    QStringList serials = columnTexts(v, 1);
    EXPECT_EQ(serials.size(), kBusyLines + 3);
    serials.removeDuplicates();
    EXPECT_EQ(serials.size(), kBusyLines / 3 + 1);
    for (int r = 0; r < v->rowCount(); ++r) {
        EXPECT_EQ(namesOf(r), expectedNames(v->cell(r, 2))) << r;
    }
    EXPECT_EQ(text("Edit1"), QString::number(kBusyLines + 3));
    EXPECT_EQ(text("Edit2"), "93");    // 300 x 0.1 x 3 + 3 x 1
    EXPECT_EQ(text("Edit3"), "91.5");  // 300 x 0.1 x 3 + 3 x 0.5
    EXPECT_EQ(text("Edit4"), "1.5");
    EXPECT_TRUE(find<QPushButton>("Button2")->isEnabled());
    EXPECT_EQ(find<QLabel>("readState")->text(), "");
    screenshot(QStringLiteral("report_card_journal_read"));
}

TEST_P(ListReadTest, QueryAgainStopsTheReadUnderWayAndShowsOnlyTheNewOne) {
    FirstBlockGate gate;
    queryUntilRowsShow();
    choose("czy", QStringLiteral("乙"));
    press("Button1");
    gate.letGo();
    waitForReads();
    // The first read handed on nothing after its first block.
    EXPECT_EQ(gate.handed(), QList<qint64>({kFirstBlockRows, 3}));
    EXPECT_EQ(view()->rowCount(), 3);
    EXPECT_EQ(operatorsShown(), QStringList{"0102"});
    EXPECT_EQ(text("Edit1"), "3");
    EXPECT_EQ(text("Edit2"), "3");
    EXPECT_EQ(text("Edit3"), "1.5");
}

TEST_P(ListReadTest, ClosingDuringAReadLeavesNothingRunning) {
    FirstBlockGate gate;
    queryUntilRowsShow();
    screen->close();
    EXPECT_FALSE(screen->fill()->reading());
    gate.letGo();
    waitForReads();
    EXPECT_EQ(gate.handed(), QList<qint64>{kFirstBlockRows});
    EXPECT_EQ(view()->rowCount(), kFirstBlockRows);
    EXPECT_EQ(text("Edit1"), "");
    if (engine() == Engine::PostgreSQL) {
        // The read's connections are closed, not left idle on the server.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return count("select count(*) from pg_stat_activity where datname=current_database() and "
                             "backend_type='client backend' and "
                             "pid<>pg_backend_pid()") == 0;
            },
            10000));
    }
    // Opened again, the screen reads as before.
    screen->open();
    gate.letGo();
    query();
    EXPECT_EQ(view()->rowCount(), kBusyLines + 3);
}

TEST_P(ListReadTest, AFailedReadIsToldAndTheScreenStaysUsable) {
    {
        RenamedColumn gone(dm(), "xiaofxiangm", "kemmingch");
        query();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_FALSE(screen->fill()->reading());
        EXPECT_TRUE(find<QPushButton>("Button2")->isEnabled());
        EXPECT_EQ(text("Edit1"), "");
    }
    query();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(view()->rowCount(), kBusyLines + 3);
    EXPECT_EQ(text("Edit1"), QString::number(kBusyLines + 3));
}
