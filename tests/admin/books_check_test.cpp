// velstra-admin verify on books written the way the card and till actions write
// them, and on books with one fault of each kind.

#include "cards/card_issue.h"
#include "cards/card_reissue.h"
#include "cards/recharge.h"
#include "admin/books_check.h"
#include "sales/card_settlement.h"
#include "sales/free_points.h"
#include "support/db_fixture.h"
#include "support/money_support.h"
#include "admin/shop_books.h"

#include <QJsonArray>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// Runs the velstra-admin verify command on the test database and reads back its JSON report, once
// for each engine() the suite is instantiated with.
class VerifyBooks : public DbTest {
protected:
    AdminRun verify() {
        // The config is rewritten before every run, so the command connects to this test's
        // database with the current engine's settings.
        writeConfig(configPath(), testConnection(engine()));
        return runAdminStdout({"verify", "--config", configPath(), "--json"});
    }

    // Each fault becomes "kind card", or "kind liushh" when the card is empty, so one set
    // comparison checks all faults. A fault with neither becomes the kind and a trailing space, as
    // points_total_mismatch does below.
    static QSet<QString> faults(const QJsonObject& report) {
        QSet<QString> found;
        for (const QJsonValue& f : report.value("faults").toArray()) {
            const QJsonObject o = f.toObject();
            found << o.value("kind").toString() + " " +
                         (o.value("card").toString().isEmpty() ? o.value("liushh").toString()
                                                               : o.value("card").toString());
        }
        return found;
    }
};

TEST_P(VerifyBooks, BooksWrittenByTheActionsHold) {
    ShopBooks books(dm());
    books.writeShop();
    // A card whose only points, free ones, stay on its old number: no sale links
    // the two numbers; the new card holds exactly what the old number does.
    books.issue("0000000004", 10, 0);
    books.freePoints("0000000004", 8);
    // The leftBehind check below expects this pair beside 0000000001 moved to 0000000011.
    books.reissue("0000000004", "0000000014");

    const AdminRun run = verify();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonObject r = run.json();
    EXPECT_TRUE(r.value("holds").toBool());
    EXPECT_EQ(r.value("cards").toInt(), 4);
    // A third of a yuan written by hand is read to the ten-thousandth, 0.3333.
    EXPECT_EQ(r.value("moneyHeld").toDouble(), 148.0833);  // 120 - 41.3 + 90 - 20 + 0.3 + 0.3333 - 11.25 + 10
    // 41 + 5 gift + 30 free - 10 - 7 redeemed + 11 + 20 earned + 8 free
    EXPECT_EQ(r.value("pointsHeld").toInt(), 98);
    EXPECT_EQ(r.value("cashSaleCount").toInt(), 1);
    EXPECT_EQ(r.value("cardSaleLines").toInt(), 4);

    QMap<QString, QString> movedTo;
    for (const QJsonValue& v : r.value("leftBehind").toArray()) {
        movedTo[v.toObject().value("number").toString()] = v.toObject().value("movedTo").toString();
    }
    EXPECT_EQ(movedTo, (QMap<QString, QString>{{"0000000001", "0000000011"},
                                               {"0000000004", "0000000014"}}));
    // pointsCheckedOverallOnly is empty and cardsPointsChecked equals the card count of 4, so no
    // card is left to the overall points check alone.
    EXPECT_EQ(r.value("pointsCheckedOverallOnly").toArray(), QJsonArray{});
    EXPECT_EQ(r.value("cardsPointsChecked").toInt(), 4);

    // Run again without --json, the check must still exit 0 and print its text verdict.
    writeConfig(configPath(), testConnection(engine()));
    const AdminRun text = runAdmin({"verify", "--config", configPath()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.output.contains("The books hold.")) << text.output.toStdString();
}

TEST_P(VerifyBooks, FindsOneFaultOfEachKind) {
    ShopBooks books(dm());
    books.writeShop();
    // Each fault as a till, a screen or a hand in the database could leave it.
    execSql("update huiyjibxinx set kaye = kaye + 0.01 where bianh = '0000000002'");
    execSql("update huiyjibxinx set jfye = jfye + 5 where bianh = '0000000003'");
    books.issue("0000000005", 10, 0);
    // A sale of 15 after an issue of 10 gives sale_overdrawn for 0000000005. Its serial
    // 260314130000 is reused by the cash sale below to give duplicate_serial.
    books.sale("0000000005", {{"0001", 15, 1, 1}}, 0, "260314130000");  // more than the balance
    books.redeem("0000000011", 500);                                      // more points than held
    // This line in xiaofmingxliush and the next one in xianjxiaofmingxlius have no header, giving
    // the two line_without_header faults. The xianjxiaofmingx row after them has no lines and
    // gives header_without_lines.
    execSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
            "values ('260314140000','0000000002','0001',1,1,1,1)");
    execSql("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
            "values ('260314150000','0001',1,1,1,1)");
    execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,caozhyuandaim) "
            "values ('260314160000',5,5,0,'0001')");
    books.cashSale("260314130000", {{"0001", 2, 1, 1}});  // the serial number of a card sale
    // A cunkmingx row for 0000009999, a number never issued, is expected to give both unknown_card
    // and deposit_pairs for that number.
    execSql("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma) "
            "values ('0000009999',50,'充值','0001')");

    const AdminRun run = verify();
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(faults(run.json()), (QSet<QString>{
                                      "balance_mismatch 0000000002",
                                      "points_mismatch 0000000003",
                                      "points_total_mismatch ",
                                      "sale_overdrawn 0000000005",
                                      "redemption_overdrawn 0000000011",
                                      "line_without_header 260314140000",
                                      "line_without_header 260314150000",
                                      "header_without_lines 260314160000",
                                      "duplicate_serial 260314130000",
                                      "unknown_card 0000009999",
                                      "deposit_pairs 0000009999",
                                  }))
        << run.output.toStdString();
    // The 0.01 added to kaye of 0000000002 shows as recorded 70.01 against an expected 70.
    // EXPECT_NEAR absorbs rounding of the JSON doubles.
    for (const QJsonValue& f : run.json().value("faults").toArray()) {
        if (f.toObject().value("kind") == "balance_mismatch") {
            EXPECT_NEAR(f.toObject().value("recorded").toDouble(), 70.01, 1e-9);
            EXPECT_NEAR(f.toObject().value("expected").toDouble(), 70, 1e-9);
        }
    }
}

TEST_P(VerifyBooks, BooksWrittenThroughTheCardActionsHold) {
    // One fixed time is passed to every action, so the books do not depend on the clock.
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 26, 53, 250));
    // Two cards, one with whole amounts and one with 0.1 and 0.2, so fractions of a yuan pass
    // through the issue rows.
    for (const auto& [number, deposit, bonus] :
         {std::tuple{"0000000101", "100", "20"}, std::tuple{"0000000102", "0.1", "0.2"}}) {
        NewCard card;
        card.number = number;
        card.deposit = yuan(deposit);
        card.bonus = yuan(bonus);
        card.paymentPassword = "580247";
        card.operatorCode = "0001";
        card.now = now;
        ASSERT_EQ(issueCard(dm(), card), CardIssue::Issued);
    }
    ASSERT_TRUE(rechargeCard(dm(), Recharge{"0000000102", yuan("0.33"), yuan("0.05"), "0001", now}));
    ShopBooks books(dm());
    books.sale("0000000101", {{"0001", 20, 2, 0.95}}, 3);
    books.freePoints("0000000101", 12);
    // After the reissue, 0000000101 must be reported as left behind and moved to 0000000201. The
    // later sale goes on the new number.
    ASSERT_EQ(reissueCard(dm(), "0000000101", "0000000201"), CardMove::Moved);
    books.sale("0000000201", {{"0002", 7.5, 1, 1}});

    const AdminRun run = verify();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonArray leftBehind = run.json().value("leftBehind").toArray();
    ASSERT_EQ(leftBehind.size(), 1);
    EXPECT_EQ(leftBehind[0].toObject().value("number").toString(), "0000000101");
    EXPECT_EQ(leftBehind[0].toObject().value("movedTo").toString(), "0000000201");
    // Points are checked for the two cards issued here.
    EXPECT_EQ(run.json().value("cardsPointsChecked").toInt(), 2);
}

// Books written with the card and till actions themselves, then one row changed
// as a faulty till or a hand in the database could leave it.
class BooksCases : public DbTest {
public:
    using DbTest::dm;
    using DbTest::execSql;
    QDateTime m_now{QDate(2026, 3, 14), QTime(9, 0, 0, 250)};
    // Each action gets a time 97 seconds after the previous one, so sale serials built from the
    // time never collide, even across cases.
    QDateTime tick() { return m_now = m_now.addSecs(97); }

    void issue(const QString& number, const char* deposit) {
        NewCard card;
        card.number = number;
        card.deposit = yuan(deposit);
        card.paymentPassword = "580247";
        card.operatorCode = "0001";
        card.now = tick();
        ASSERT_EQ(issueCard(dm(), card), CardIssue::Issued);
    }
    // A card sale of `quantity` times a 10 yuan wash; returns its serial.
    QString sale(const QString& number, int quantity, const char* gift = "0") {
        CardSale s;
        s.lookedUpCard = s.cardNumber = number;
        s.basket = {BasketLineText{"0001", QStringLiteral("洗车"), "10", QString::number(quantity),
                                   "1", "10"}};
        // For quantity 2 the total is "20", and the same text is given as the earned points.
        s.total = QString::number(10 * quantity);
        s.earnedPoints = s.total;
        s.giftPoints = gift;
        s.now = tick();
        // The serial is the sale time as yyMMddHHmmss. The cases use the serialNumber that
        // settleCardSale returns, not this one.
        s.serialNumber = s.now.toString("yyMMddHHmmss");
        s.operatorCode = "0001";
        const CardSettlement done = settleCardSale(dm(), s);
        // EXPECT is used because ASSERT_* macros work only in functions returning void. A failed
        // settle is recorded and the case goes on.
        EXPECT_TRUE(done.recorded());
        return done.serialNumber;
    }
    void freePoints(const QString& number, qint64 points) {
        ASSERT_TRUE(grantFreePoints(dm(), PointsGrant{number, points, "0001", tick()}).granted);
    }
};

// An empty faults set means the books must hold, and an empty message skips the text check. A %1
// in message is filled with the first fault's liushh.
struct BooksCase {
    const char* name;
    std::function<void(BooksCases&)> write;
    QSet<QString> faults;  // kind and card, or kind and serial
    QString message;       // the first fault's text
};

TEST_P(BooksCases, EachFaultIsFoundAndCorrectBooksHold) {
    const QList<BooksCase> cases = {
        {"a sale, its card reissued, a new card under the old number",
         [](BooksCases& t) {
             t.issue("0000000103", "100");
             t.sale("0000000103", 1, "3");
             ASSERT_EQ(reissueCard(t.dm(), "0000000103", "0000000203"), CardMove::Moved);
             t.issue("0000000103", "50");
             t.sale("0000000103", 2);
         },
         {}, {}},
        {"a card sale header of 30 whose lines add to 20",
         [](BooksCases& t) {
             t.issue("0000000104", "100");
             const QString serial = t.sale("0000000104", 2);
             // The header is raised to 30 and kaye set to 70, that is 100 less 30, so the balance
             // agrees and only the lines of 2 times 10 disagree.
             t.execSql("update xiaofmingx set xiaofe = 30, ye = 70 where liushh = '" + serial + "'");
             t.execSql("update huiyjibxinx set kaye = 70 where bianh = '0000000104'");
         },
         {"sale_total_mismatch 0000000104"},
         "sale %1 in xiaofmingx is 30 yuan; its 1 lines in xiaofmingxliush add to 20"},
        {"a cash sale header of 30 whose lines add to 20",
         [](BooksCases& t) {
             t.execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                       "values ('260314100000',30,50,20,'2026-03-14 10:00:00','0001')");
             t.execSql("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
                       "values ('260314100000','0001',10,2,1,10)");
         },
         {"sale_total_mismatch 260314100000"},
         "sale 260314100000 in xianjxiaofmingx is 30 yuan; its 1 lines in xianjxiaofmingxlius add to 20"},
        {"a sale's line naming a card that does not exist",
         [](BooksCases& t) {
             t.issue("0000000108", "100");
             const QString serial = t.sale("0000000108", 1);
             // Only the line's card changes. The fault is keyed by the header's card 0000000108,
             // while the message names 0000009999 from the line.
             t.execSql("update xiaofmingxliush set bianh = '0000009999' where liushh = '" + serial + "'");
         },
         {"line_card_mismatch 0000000108"},
         "lines of sale %1 in xiaofmingxliush name card 0000009999; its header names 0000000108"},
        {"the issue deposits written twice, the balance doubled to match",
         [](BooksCases& t) {
             t.issue("0000000105", "100");
             // Duplicating the card's cunkmingx rows and setting kaye to 200 leaves the issue
             // count as the only fault; the message counts 2 发卡 rows.
             t.execSql("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) "
                       "select bianh,kae,cunkleib,caozyuandma,rq from cunkmingx where bianh = '0000000105'");
             t.execSql("update huiyjibxinx set kaye = 200 where bianh = '0000000105'");
         },
         {"issue_deposits 0000000105"},
         "card 0000000105 has 2 发卡 rows in cunkmingx; a card is issued once"},
        {"a recharge without its 充值赠送 row",
         [](BooksCases& t) {
             t.issue("0000000106", "100");
             ASSERT_TRUE(rechargeCard(t.dm(), Recharge{"0000000106", yuan("20"), yuan("0"), "0001", t.tick()}));
             // Deleting the 充值赠送 row is expected to leave deposit_pairs as the only fault.
             t.execSql("delete from cunkmingx where bianh = '0000000106' and cunkleib = '充值赠送'");
         },
         {"deposit_pairs 0000000106"}, {}},
        {"a card sale without its 消费积分 row",
         [](BooksCases& t) {
             t.issue("0000000107", "100");
             t.sale("0000000107", 3);
             t.execSql("delete from jifmingx where bianh = '0000000107' and jflb = '消费积分'");
             // jfye is set to 0 along with the deleted row, so the card's held points still agree
             // and only sale_points_rows is reported.
             t.execSql("update huiyjibxinx set jfye = 0 where bianh = '0000000107'");
         },
         {"sale_points_rows 0000000107"}, {}},
        {"one card sale with two 消费积分 rows and another with none",
         [](BooksCases& t) {
             t.issue("0000000109", "100");
             const QString first = t.sale("0000000109", 1);
             const QString second = t.sale("0000000109", 1);
             // The second sale's 消费积分 row moves to the first serial. The card's points stay the
             // same, but one sale now has two such rows and the other has none.
             t.execSql("update jifmingx set liushh = '" + first + "' where liushh = '" + second +
                       "' and jflb = '消费积分'");
         },
         {"sale_points_rows 0000000109"}, {}},
        {"two cash sales under one serial number",
         [](BooksCases& t) {
             // Two headers from different operators share one serial. A line is added so neither
             // is reported as a header without lines.
             t.execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                       "values ('260314110000',20,20,0,'2026-03-14 11:00:00','0001')");
             t.execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                       "values ('260314110000',20,20,0,'2026-03-14 11:00:00','0002')");
             t.execSql("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
                       "values ('260314110000','0001',10,2,1,10)");
         },
         {"duplicate_serial 260314110000"}, "serial number 260314110000 is used by 2 sales"},
        {"40 points on card 60 whose ledger row names 61, beside a reissued card with free points only",
         [](BooksCases& t) {
             t.issue("0000000060", "10");
             t.issue("0000000061", "10");
             t.issue("0000000070", "10");
             t.freePoints("0000000070", 15);
             ASSERT_EQ(reissueCard(t.dm(), "0000000070", "0000000080"), CardMove::Moved);
             // Card 0000000070 is reissued after free points only and must not disturb the points
             // check. The 40 points granted to 0000000060 are then moved in the ledger to
             // 0000000061, so both cards mismatch.
             t.freePoints("0000000060", 40);
             t.execSql("update jifmingx set bianh = '0000000061' where bianh = '0000000060'");
         },
         {"points_mismatch 0000000060", "points_mismatch 0000000061"},
         "card 0000000060 holds 40 points; the points ledgers give 0"},
    };
    for (const BooksCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly reset database, while m_now keeps advancing across
        // cases.
        resetDatabase(dm(), InitOptions{});
        c.write(*this);
        const BooksReport report = checkBooks(dm());
        QSet<QString> found;
        for (const BooksFault& f : report.faults) {
            found << f.kind + " " + (f.card.isEmpty() ? f.liushh : f.card);
        }
        EXPECT_TRUE(found == c.faults) << booksSummaryText(report).toStdString();
        // No case may leave a card to the overall points check alone.
        EXPECT_TRUE(report.pointsCheckedOverallOnly.isEmpty());
        if (!c.message.isEmpty() && !report.faults.isEmpty()) {
            const BooksFault& first = report.faults.first();
            // Only the first fault's text is compared, with %1 filled from that fault's own
            // liushh, and that fault must carry at least one row.
            EXPECT_EQ(first.text, c.message.contains("%1") ? c.message.arg(first.liushh) : c.message);
            EXPECT_FALSE(first.rows.isEmpty());
        }
    }
}

VELSTRA_DB_TEST_SUITE(BooksCases);

// SQLite only. Another connection holds an exclusive lock for 0.8 s while the check runs with a
// 100 ms lock timeout. The check must still finish, and the books must hold.
TEST(BooksCheck, ATillHoldingTheEmbeddedFileLongerThanTheLockWaitIsWaitedFor) {
    QTemporaryDir dir;
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = dir.filePath("shop.db");
    // Opening the file for writing creates it empty before the session opens it.
    QFile(s.databaseName).open(QIODevice::WriteOnly);
    DbSession till(QStringLiteral("books-lock-till"));
    till.open(s);
    initDatabase(till, InitOptions{});
    ShopBooks(till).writeShop();

    // Changing s after the till has opened affects only the check session opened next.
    s.lockTimeoutMs = 100;  // far shorter than the till's hold
    DbSession check(QStringLiteral("books-lock-check"));
    check.open(s);
    // The till closes, so the only lock left is the one the thread takes.
    till.close();
    // Another till's connection holds the file for 0.8 s.
    std::atomic<bool> held{false};
    std::thread release([&] {
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(s.databaseName).constData(), &other);
        // held becomes true only once the exclusive transaction is open. The main thread polls it
        // every 5 ms for up to 10 s.
        held = sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
        QThread::msleep(800);
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    for (int i = 0; i < 2000 && !held; ++i) {
        QThread::msleep(5);
    }
    // When the lock was never taken, the thread is joined before FAIL returns, since destroying a
    // joinable std::thread terminates the program.
    if (!held) {
        release.join();
        FAIL() << "the other till could not take the file";
    }
    BooksReport report;
    EXPECT_NO_THROW(report = checkBooks(check));
    release.join();
    EXPECT_TRUE(report.holds()) << booksSummaryText(report).toStdString();
    // 3 cards, all written by writeShop into this fresh file.
    EXPECT_EQ(report.cards, 3);
}
// The check reads on two sessions at once; both must see the same moment. A
// cash sale header without its lines, committed by another till just as the
// second session starts, would be a fault if that session saw it.
TEST_P(VerifyBooks, BothReadingSessionsSeeTheSameMoment) {
    ShopBooks(dm()).writeShop();
    ConnectionSettings s = testConnection(engine());
    s.lockTimeoutMs = 200;
    int calls = 0;
    bool written = false;
    // The hook runs just before the check opens its second reading session. It tries to add a cash
    // sale header without lines through a third connection.
    setBeforeSecondBooksSession([&] {
        ++calls;
        DbSession other(QStringLiteral("books-moment-other"));
        other.open(s);
        try {
            other.execDirect(QStringLiteral(
                "insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                "values ('99990101000000001',10,10,0,'2026-01-01 00:00:00','001')"));
            written = true;
        } catch (const DbError&) {
            // The embedded file: the check keeps writers out while it reads.
        }
    });
    const BooksReport report = checkBooks(dm());
    // Cleared so that later checks in the process run without the hook.
    setBeforeSecondBooksSession({});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(report.readSessions, 2);
    EXPECT_TRUE(report.holds()) << booksSummaryText(report).toStdString();
    // On SQLite the insert is expected to fail while the check reads. On the other engines it
    // commits, yet the report holds because both sessions saw the moment before it.
    EXPECT_EQ(written, engine() != Engine::SQLite);
    if (written) {
        // A fresh check, started after the insert, must now see the lone header as its one fault.
        const BooksReport after = checkBooks(dm());
        ASSERT_EQ(after.faults.size(), 1);
        EXPECT_EQ(after.faults.first().kind, QStringLiteral("header_without_lines"));
    }
}

VELSTRA_DB_TEST_SUITE(VerifyBooks);

}  // namespace
