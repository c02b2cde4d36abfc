#include "reports/ledger_fixture.h"
#include "lists/report_query.h"

#include <QSqlQuery>
#include <QThread>

using namespace velstra;
using namespace velstra::test;

namespace {

const QString kMemberSql = QStringLiteral("select * from huiyjibxinx where bianh=:c1");
const QString kItemSql = QStringLiteral("select * from xiaofxiangm where kembianh=:d1");

QString card(int i) { return QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')); }

}  // namespace

class ReportLookupTest : public DbTest {
protected:
    // Members on the odd cards 1 to 229, one without a name or unit, one whose
    // balance has no short text; items 0001 and 0002, and 0003 deleted.
    void SetUp() override {
        DbTest::SetUp();
        Ledger l(dm());
        for (int i = 1; i < 230; i += 2) {
            l.member(card(i), QStringLiteral("会员%1").arg(i), QStringLiteral("单位%1").arg(i % 7));
        }
        execSql("insert into huiyjibxinx (bianh,kaye,jfye) values ('0000000400',0.1,0)");
        execSql("update huiyjibxinx set kaye=0.30000000000000004 where bianh='0000000001'");
        l.item("0001", QStringLiteral("饮料"));
        l.item("0002", QStringLiteral("洗车"));
        l.item("0003", QStringLiteral("停售"));
        execSql("delete from xiaofxiangm where kembianh='0003'");
    }

    QStringList memberKeys() const {
        QStringList keys;
        for (int i = 1; i <= 230; ++i) {
            keys << card(i);
        }
        keys << card(400) << card(1) << QString(QLatin1String(""));
        return keys;
    }
};
VELSTRA_DB_TEST_SUITE(ReportLookupTest);

// Looked up together or one by one, every key gets the same answer: with and
// without a row, null columns, a column whose text the server writes otherwise
// than the program, across several batches.
TEST_P(ReportLookupTest, LookingUpTogetherAnswersAsOneByOne) {
    const QStringList keys = memberKeys();
    const QStringList columns = {"xingm", "damwmingch", "kaye"};
    KeyedLookup together(dm().secondary, kMemberSql, "c1", columns);
    together.answerAll(keys);
    // Both engines read the keys together: a pipeline on PostgreSQL, one
    // prepared statement on SQLite.
    EXPECT_EQ(together.statementsRun(), keys.size() - 1);  // once per distinct key
    KeyedLookup alone(dm().lookup, kMemberSql, "c1", columns);
    for (const QString& key : keys) {
        EXPECT_EQ(together(key), alone(key)) << key.toStdString();
    }
    EXPECT_EQ(together(card(3)), QStringList({QStringLiteral("会员3"), QStringLiteral("单位3"), "0"}));
    EXPECT_EQ(together(card(4)), QStringList({"", "", ""}));
    EXPECT_EQ(together(card(400)), QStringList({"", "", "0.1"}));
    EXPECT_EQ(together(card(1)).at(2), "0.3");

    const QStringList codes = {"0001", "9999", "0003", "0002", "0001", "0404"};
    ItemNameLookup items(dm().secondary, kItemSql, "d1");
    items.answerAll(codes);
    QStringList names;
    for (const QString& code : codes) {
        names << items(code);
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("饮料"), QStringLiteral("自助消费"), "", QStringLiteral("洗车"),
                                  QStringLiteral("饮料"), ""}));
    EXPECT_EQ(items.statementsRun(), 4);  // 9999 is never looked up
}

// Reading keys together leaves the connection as it found it: outside a
// transaction nothing stays open (a read left open would hold back every
// writer on SQLite), inside one the transaction goes on and commits.
TEST_P(ReportLookupTest, LookingUpTogetherLeavesTheTransactionAsItWas) {
    const QStringList keys = memberKeys();
    KeyedLookup outside(dm().secondary, kMemberSql, "c1", {"xingm"});
    outside.answerAll(keys);
    {
        Transaction tx(dm());
        execSql("update huiyjibxinx set xingm='改名' where bianh='0000000003'");
        KeyedLookup inside(dm().secondary, kMemberSql, "c1", {"xingm"});
        inside.answerAll(keys);
        EXPECT_EQ(inside(card(3)), QStringList{QStringLiteral("改名")});
        tx.commit();
    }
    KeyedLookup after(dm().lookup, kMemberSql, "c1", {"xingm"});
    EXPECT_EQ(after(card(3)), QStringList{QStringLiteral("改名")});
    EXPECT_EQ(outside(card(3)), QStringList{QStringLiteral("会员3")});  // answered before the change
}

// A look-up that fails is an error, never a list of empty names.
TEST_P(ReportLookupTest, AFailingLookUpIsAnError) {
    const QStringList keys = memberKeys();
    {
        RenamedColumn gone(dm(), "huiyjibxinx", "bianh");
        KeyedLookup member(dm().secondary, kMemberSql, "c1", {"xingm"});
        EXPECT_THROW(
            {
                member.answerAll(keys);
                member(card(1));
            },
            DbError);
    }
    if (engine() != Engine::PostgreSQL) {
        return;
    }
    // The connection drops before the look-ups: inside a transaction that is an
    // error; outside one the connection is opened again and the answers come.
    DbSession killer("lookup-killer");
    killer.open(testConnection(Engine::PostgreSQL));
    auto dropConnection = [&] {
        QSqlQuery pid(dm().database());
        ASSERT_TRUE(pid.exec("select pg_backend_pid()") && pid.next());
        const QString backend = pid.value(0).toString();
        pid.finish();
        QSqlQuery kill(killer.database());
        ASSERT_TRUE(kill.exec("select pg_terminate_backend(" + backend + ")"));
        QThread::msleep(100);
    };
    {
        Transaction tx(dm());
        dropConnection();
        KeyedLookup member(dm().secondary, kMemberSql, "c1", {"xingm"});
        EXPECT_THROW(member.answerAll(keys), DbError);
    }
    ASSERT_TRUE(dm().reconnectIfLost());
    dropConnection();
    KeyedLookup member(dm().secondary, kMemberSql, "c1", {"xingm"});
    member.answerAll(keys);
    EXPECT_EQ(member(card(5)), QStringList{QStringLiteral("会员5")});
}
