/*
 * Tests the card-reissue screen, which moves a member card onto a new number. The old number is
 * typed into Edit1, which pads it, fills Edit2 to Edit7 and disables Edit1. The new number then
 * goes into Edit8. beforeOpen seeds card 56 with deposits, sales, sale lines, points rows, one
 * redemption and one message, plus card 58 with a single sale. numbers() snapshots the card-number
 * column of seven tables so that before and after can be compared whole. A successful move shifts
 * the member, deposit, sale and sale-line rows but leaves points, redemption and message rows on
 * 56. Refusals, an injected failure or a number issued meanwhile must move nothing.
 */
#include "cards/card_reissue.h"
#include "cards/card_reissue_screen.h"
#include "card_test_support.h"
#include "support/screen_fixture.h"

using namespace velstra;
using namespace velstra::test;

namespace {
// The card numbers of every table that carries one, in a fixed order.
const QList<QPair<QString, QString>> kNumbers = {
    {"huiyjibxinx", "select bianh from huiyjibxinx order by bianh"},
    {"cunkmingx", "select bianh from cunkmingx order by bianh"},
    {"xiaofmingx", "select bianh from xiaofmingx order by bianh"},
    {"xiaofmingxliush", "select bianh from xiaofmingxliush order by bianh"},
    {"jifmingx", "select bianh from jifmingx order by bianh"},
    {"jifduihmingx", "select bianh from jifduihmingx order by bianh"},
    {"shengrtix", "select bianh from shengrtix order by bianh"},
};
}  // namespace

class CardReissueTest : public ScreenTest<CardReissueScreen> {
protected:
    void beforeOpen() override {
        // Card 56: balance 80, points 12, lost; issued and recharged twice, three sales.
        execSql(memberInsert("0000000056", 80, QStringLiteral("挂失卡"), 12));
        // Card 58 serves as an already issued number for the refusal cases, and its sale shows
        // that rows of other cards stay put.
        execSql(memberInsert("0000000058", 1));
        // Writes six cunkmingx rows of 10 each for card 56; the later count of 6 relies on this.
        for (const char* kind : {"发卡", "发卡赠送", "充值", "充值赠送", "充值", "充值赠送"}) {
            execSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) "
                                   "values ('0000000056',10,'%1','0001','2026-02-01 10:00:00.000')")
                        .arg(QString::fromUtf8(kind)));
        }
        for (int sale = 1; sale <= 3; ++sale) {
            // Serials run 260201100001 to 260201100003, one per sale, and are shared by the sale,
            // its sale line and its points row.
            const QString serial = QStringLiteral("26020110000%1").arg(sale);
            execSql("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) values ('" +
                    serial + "','0000000056',5,'2026-02-01 10:00:00.000','','0001',80)");
            execSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
                    "values ('" + serial + "','0000000056','0001',5,1,1,5)");
            execSql("insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) values "
                    "('0000000056',4,'消费积分','0001','2026-02-01 10:00:00.000','" + serial + "')");
        }
        execSql("insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values "
                "('0000000056',1,'2026-02-01 10:00:00.000','','0001',12)");
        execSql("insert into shengrtix (bianh,beiz,caozyuandma,sj) values "
                "('0000000056','hello','0001','2026-02-01 10:00:00.000')");
        // Another member's sale, which must not move.
        execSql("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) values "
                "('260201100009','0000000058',1,'2026-02-01 10:00:00.000','','0001',0)");
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            // Found only when the screen opened; otherwise the base fixture has already failed the
            // test.
            Edit1 = find<QLineEdit>("Edit1");
            Edit8 = find<QLineEdit>("Edit8");
        }
    }
    void enter(QLineEdit* edit, const QString& typed) {
        edit->setText(typed);
        pressEnter(edit);
    }
    // Builds one line per table, for example "cunkmingx: 0000000056,…", with numbers sorted so
    // that two calls compare equal only when no row changed number.
    QStringList numbers() {
        QStringList all;
        for (const auto& [table, sql] : kNumbers) {
            all << table + ": " + column(sql).join(",");
        }
        return all;
    }
    // Returns true only when all eight fields are empty and Edit1 is enabled again, that is, the
    // screen is back at its start and ready for the next card.
    bool reset() {
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"}) {
            if (!find<QLineEdit>(name)->text().isEmpty()) {
                return false;
            }
        }
        return Edit1->isEnabled();
    }
    QLineEdit *Edit1 = nullptr, *Edit8 = nullptr;
};
VELSTRA_DB_TEST_SUITE(CardReissueTest);

TEST_P(CardReissueTest, MovesTheMemberItsDepositsAndSalesButNotItsPoints) {
    expectCardNumberField(Edit1);
    expectCardNumberField(Edit8);
    enter(Edit1, "56");
    EXPECT_EQ(Edit1->text(), "0000000056");
    // After a successful lookup Edit1 is locked, so the old card cannot change while the new
    // number is entered.
    EXPECT_FALSE(Edit1->isEnabled());
    const QList<QPair<const char*, QString>> shown = {
        {"Edit2", QStringLiteral("张三")}, {"Edit3", QStringLiteral("市一中")},
        {"Edit4", QStringLiteral("学府路1号")}, {"Edit5", "13800000000"}, {"Edit6", "80"},
        {"Edit7", "2026-01-05"}};
    for (const auto& [name, text] : shown) {
        EXPECT_EQ(find<QLineEdit>(name)->text(), text) << name;
    }
    enter(Edit8, "57");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("补办完毕")}));
    EXPECT_TRUE(reset());

    const QString n57 = "0000000057", n56 = "0000000056";
    // sixNew holds the six deposit rows and threeNew the three sales or sale lines, all expected
    // under 0000000057.
    const QString sixNew = QStringList(6, n57).join(","), threeNew = QStringList(3, n57).join(",");
    // The 58 sale stays in xiaofmingx, while the three jifmingx rows, the redemption and the
    // message remain on 56.
    EXPECT_EQ(numbers(), QStringList({"huiyjibxinx: 0000000057,0000000058",
                                      "cunkmingx: " + sixNew,
                                      "xiaofmingx: " + threeNew + ",0000000058",
                                      "xiaofmingxliush: " + threeNew,
                                      "jifmingx: " + QStringList(3, n56).join(","),
                                      "jifduihmingx: " + n56, "shengrtix: " + n56}));
    // The moved member row keeps balance 80, points 12, its lost state and the zhifmim value of
    // the old row.
    EXPECT_EQ(rows(dm(), "select kaye,jfye,kazhtaidaim,zhifmim from huiyjibxinx where bianh='0000000057'"),
              QStringList({QStringLiteral("80|12|挂失卡|580247")}));
}

TEST_P(CardReissueTest, RefusalsMoveNothing) {
    const QStringList before = numbers();
    struct Case {
        QString what, oldTyped, newTyped, message;
    };
    const QList<Case> cases = {
        {"new number issued", "56", "58", QStringLiteral("新卡已发行")},
        {"new number is the old one", "56", "56", QStringLiteral("新卡已发行")},
        // Nothing looked up: a move that would move nothing is not reported done.
        {"no old card", "", "57", QStringLiteral("无原卡信息")},
        {"old card not issued", "59", "", QStringLiteral("无原卡信息")},
    };
    for (const Case& c : cases) {
        messages.clear();
        // An empty entry means that field is never submitted: the first case gives Enter only on
        // Edit8, the last only on Edit1.
        if (!c.oldTyped.isEmpty()) {
            enter(Edit1, c.oldTyped);
        }
        if (!c.newTyped.isEmpty()) {
            enter(Edit8, c.newTyped);
        }
        EXPECT_EQ(messages.texts(), QStringList({c.message})) << c.what.toStdString();
        // Every refusal must also clear and unlock Edit1, because the next case types into it
        // again.
        EXPECT_TRUE(Edit1->isEnabled() && Edit1->text().isEmpty()) << c.what.toStdString();
        EXPECT_EQ(numbers(), before) << c.what.toStdString();
    }
}

TEST_P(CardReissueTest, AFailureOrACardIssuedMeanwhileMovesNothing) {
    const QStringList before = numbers();
    enter(Edit1, "56");
    {
        // While this scope lasts, any update that changes bianh on xiaofmingxliush fails.
        // numbers() equal to before then shows that no table kept a partial move.
        FailingStatement fail(dm(), "update", "xiaofmingxliush", "new.bianh <> old.bianh");
        enter(Edit8, "57");
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(numbers(), before);
    // The failure does not reset the screen, so the next Enter on Edit8 retries with card 56.
    EXPECT_EQ(Edit1->text(), "0000000056");  // still on the old card, to try again

    messages.clear();
    {
        // The other connection issues 57 between the lookup and the move and is closed before the
        // retry.
        SecondWorkstation other(engine());
        other.exec(memberInsert("0000000057", 3));
    }
    enter(Edit8, "57");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("新卡已发行")}));
    // Card 56 still owns its six deposits, and the other station's card 57 keeps its balance of 3.
    EXPECT_EQ(count("select count(*) from cunkmingx where bianh='0000000056'"), 6);
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000000057'"), "3");
    EXPECT_TRUE(reset());
}
