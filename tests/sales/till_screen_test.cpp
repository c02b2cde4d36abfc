#include "sales/till_screen.h"
#include "admin/books_check.h"
#include "ui/widgets_ui.h"
#include "sales/payment_password_check_screen.h"
#include "sales/cash_sale_screen.h"
#include "sales/self_service_amount_screen.h"
#include "sale_fixture.h"
#include "sample_sale.h"
#include "support/money_support.h"
#include "support/screen_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace velstra;
using namespace velstra::test;

namespace {

// Acts on the modal dialog that the next step opens, and closes it if the act left it open.
template <typename Dialog>
void onNextModal(std::function<void(Dialog*)> act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className();
            return;
        }
        act(dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

}  // namespace

class TillTest : public ScreenTest<TillScreen> {
protected:
    void beforeOpen() override {
        execSql(
            "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values "
            "('0001','洗车',30,''),('0002','打蜡',20,'外观'),('0003','可乐',9.99,'')");
        execSql(
            "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
            "beizh,kaikriq,kazhtaidaim,jfye,hysr) values "
            "('0000056789','李四','13800000000','东路1号','一厂',100.5,'580247','',"
            "'2026-01-05 00:00:00','正常卡',100,'0315'),"
            "('12345678901','王五','13900000000','西路2号','',0.1,'Ab12','',"
            "'2026-01-05 00:00:00','正常卡',7,'1201'),"
            "('0000000007','赵六','','','',50,'580247','','2026-01-05 00:00:00','挂失卡',0,'')");
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (!screen) {
            return;
        }
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7",
                                 "Edit8", "Edit9", "Edit10", "Edit11", "Edit12"}) {
            edit[name] = find<QLineEdit>(name);
        }
        ListView1 = find<QTableWidget>("ListView1");
        ListView2 = find<QTableView>("ListView2");
        UpDown1 = find<UpDownControl>("UpDown1");
        Label13 = find<QLabel>("Label13");
    }

    QString text(const char* name) { return edit.value(name)->text(); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }

    void lookUp(const QString& typed) {
        edit["Edit3"]->clear();
        typeText(edit["Edit3"], typed);
        pressEnter(edit["Edit3"]);
    }
    // The mouse events a double-click on a catalog row delivers to the list.
    void doubleClickItem(int row) {
        const QPoint at = ListView2->visualRect(ListView2->model()->index(row, 2)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, ListView2->viewport()->mapToGlobal(at), Qt::LeftButton,
                              held, Qt::NoModifier);
            QApplication::sendEvent(ListView2->viewport(), &event);
        }
    }
    void selectLine(int row) { clickRow(ListView1, row); }
    QStringList line(int row) { return rowTexts(ListView1, row).mid(1); }
    // Total, preview.
    QStringList figures() { return {text("Edit2"), text("Edit10")}; }
    // The card panel: name, unit, address, phone, balance, points balance, birthday.
    QStringList cardPanel() {
        return {text("Edit4"), text("Edit5"),  text("Edit6"),  text("Edit7"),
                text("Edit8"), text("Edit12"), Label13->text()};
    }
    void pointsByAmount(const QString& rate) {
        session().jfsn = "1";
        session().jfdhfs = "0";
        session().jfdh = rate;
    }

    QMap<QString, QLineEdit*> edit;
    QTableWidget* ListView1 = nullptr;
    QTableView* ListView2 = nullptr;
    UpDownControl* UpDown1 = nullptr;
    QLabel* Label13 = nullptr;
};
VELSTRA_DB_TEST_SUITE(TillTest);

const QStringList kLiSi = {QStringLiteral("李四"),
                           QStringLiteral("一厂"),
                           QStringLiteral("东路1号"),
                           "13800000000",
                           "100.5",
                           "100",
                           QStringLiteral("该会员生日是03月15日")};

TEST_P(TillTest, ShowResetsEveryFieldAndListsTheCatalog) {
    EXPECT_EQ(text("Edit1"), "260314092653");
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    EXPECT_EQ(text("Edit8"), "0.00");
    EXPECT_EQ(text("Edit9"), "5");
    EXPECT_EQ(text("Edit11"), "0");
    EXPECT_EQ(text("Edit12"), "0");
    EXPECT_EQ(edit["Edit3"]->accessibleName(), QStringLiteral("卡号"));
    EXPECT_EQ(screen->focusWidget(), edit["Edit3"]);
    ASSERT_EQ(ListView2->model()->rowCount(), 3);
    auto itemRow = [&](int row) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) {
            cells << ListView2->model()->index(row, c).data().toString();
        }
        return cells;
    };
    EXPECT_EQ(itemRow(1),
              QStringList({"", "0002", QStringLiteral("打蜡"), "20", QStringLiteral("外观")}));
    EXPECT_EQ(itemRow(2).at(3), "9.99");

    // A sale left on screen does not survive closing it.
    lookUp("56789");
    doubleClickItem(0);
    UpDown1->stepUp();
    execSql("delete from xiaofxiangm where kembianh='0003'");
    screen->hide();
    app().clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0, 1)));
    screen->open();
    EXPECT_EQ(text("Edit1"), "260314100001");
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(cardPanel(), QStringList({"", "", "", "", "0.00", "0", ""}));
    EXPECT_EQ(text("Edit9"), "5");
    EXPECT_EQ(ListView2->model()->rowCount(), 2);

    // From the keyboard, Enter on a catalog row adds it as a double-click does.
    ListView2->selectRow(1);
    pressEnter(ListView2);
    ASSERT_EQ(ListView1->rowCount(), 1);
    EXPECT_EQ(line(0).at(0), "0002");
    EXPECT_EQ(text("Edit2"), "20");
}

TEST_P(TillTest, LookupPadsTheNumberAndRefusesUnknownAndLostCards) {
    edit["Edit11"]->setText("5");
    lookUp("56789");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(text("Edit3"), "0000056789");
    EXPECT_EQ(cardPanel(), kLiSi);
    EXPECT_EQ(text("Edit11"), "5");

    struct Case {
        QString typed;
        QString message;
    };
    for (const Case& c : QList<Case>{{"123", QStringLiteral("此卡未发行")},
                                     {"", QStringLiteral("此卡未发行")},
                                     {"7", QStringLiteral("挂失卡不能消费")},
                                     {"00000000007", QStringLiteral("此卡未发行")}}) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.clear();
        lookUp(c.typed);
        EXPECT_EQ(messages.texts(), QStringList({c.message}));
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::None);
        EXPECT_EQ(text("Edit3"), "");
        EXPECT_EQ(screen->focusWidget(), edit["Edit3"]);
        // The member shown before stays.
        EXPECT_EQ(cardPanel(), kLiSi);
    }

    // Eleven digits are looked up as they are; a twelfth does not get in.
    messages.clear();
    lookUp("123456789012");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(text("Edit3"), "12345678901");
    EXPECT_EQ(cardPanel(),
              QStringList({QStringLiteral("王五"), "", QStringLiteral("西路2号"), "13900000000",
                           "0.1", "7", QStringLiteral("该会员生日是12月01日")}));

    // Card and gift point fields take digits only.
    edit["Edit3"]->clear();
    typeText(edit["Edit3"], "5a6-7 8");
    EXPECT_EQ(text("Edit3"), "5678");
    edit["Edit11"]->clear();
    typeText(edit["Edit11"], "1x2.3");
    EXPECT_EQ(text("Edit11"), "123");
}

TEST_P(TillTest, BasketButtonsMoveTotalAndPreview) {
    pointsByAmount("1");
    // Two 30-yuan lines, then one more of the first.
    doubleClickItem(0);
    doubleClickItem(0);
    ASSERT_EQ(ListView1->rowCount(), 2);
    EXPECT_EQ(line(1), QStringList({"0001", QStringLiteral("洗车"), "30", "1", "1", "30"}));
    EXPECT_EQ(figures(), QStringList({"60", "60"}));
    // Nothing selected: the row buttons do nothing.
    for (const char* name : {"Button4", "Button7", "Button1"}) {
        button(name)->click();
    }
    EXPECT_EQ(figures(), QStringList({"60", "60"}));
    selectLine(0);
    button("Button4")->click();
    EXPECT_EQ(line(0).at(3), "2");
    EXPECT_EQ(figures(), QStringList({"90", "90"}));

    // Step 5 on a line of 20 x 2.
    doubleClickItem(1);
    selectLine(2);
    button("Button4")->click();
    EXPECT_EQ(figures(), QStringList({"130", "130"}));
    button("Button7")->click();
    EXPECT_EQ(line(2), QStringList({"0002", QStringLiteral("打蜡"), "20", "2", "0.95", "19"}));
    EXPECT_EQ(figures(), QStringList({"128", "128"}));
    button("Button8")->click();
    EXPECT_EQ(line(2).mid(4), QStringList({"1", "20"}));
    EXPECT_EQ(figures(), QStringList({"130", "130"}));
    button("Button8")->click();  // already at full price
    EXPECT_EQ(line(2).mid(4), QStringList({"1", "20"}));

    // The step moves only through its up/down control, within 1 to 10.
    for (int i = 0; i < 8; ++i) {
        UpDown1->findChild<QToolButton*>("up")->click();
    }
    EXPECT_EQ(text("Edit9"), "10");
    pressKey(edit["Edit9"], Qt::Key_Down);
    EXPECT_EQ(text("Edit9"), "9");
    for (int i = 0; i < 12; ++i) {
        UpDown1->stepDown();
    }
    EXPECT_EQ(text("Edit9"), "1");
    EXPECT_TRUE(edit["Edit9"]->isReadOnly());
    button("Button7")->click();
    EXPECT_EQ(line(2).mid(4), QStringList({"0.99", "19.8"}));
    EXPECT_EQ(figures(), QStringList({"129.6", "130"}));

    // Quantity 1 does not go lower; deleting takes the discounted line off.
    selectLine(1);
    button("Button5")->click();
    EXPECT_EQ(line(1).at(3), "1");
    selectLine(2);
    button("Button1")->click();
    ASSERT_EQ(ListView1->rowCount(), 2);
    EXPECT_EQ(figures(), QStringList({"90", "90"}));
    // The deleted line's selection is not passed on to another line.
    button("Button1")->click();
    EXPECT_EQ(ListView1->rowCount(), 2);

    // 全部删除 keeps the card; 取消 keeps the serial number and the step.
    lookUp("56789");
    edit["Edit11"]->setText("3");
    button("Button2")->click();
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    EXPECT_EQ(cardPanel(), kLiSi);
    EXPECT_EQ(text("Edit11"), "3");
    doubleClickItem(2);
    EXPECT_EQ(figures(), QStringList({"9.99", "10"}));
    button("Button6")->click();
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(text("Edit11"), "0");
    EXPECT_EQ(cardPanel(), QStringList({"", "", "", "", "0.00", "0", ""}));
    EXPECT_EQ(text("Edit1"), "260314092653");
    EXPECT_EQ(text("Edit9"), "1");
    EXPECT_EQ(screen->focusWidget(), edit["Edit3"]);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
}

TEST_P(TillTest, PointsOffOrAnUnusableRateNeverStopTheTill) {
    struct Case {
        QString jfsn, jfdhfs, jfdh, preview;
    };
    for (const Case& c : QList<Case>{{"0", "0", "2", "0"},
                                     {"1", "1", "0", "0"},
                                     {"1", "1", "abc", "0"},
                                     {"1", "0", "abc", "0"},
                                     {"1", "1", "10", "3"}}) {
        SCOPED_TRACE((c.jfsn + "/" + c.jfdhfs + "/" + c.jfdh).toStdString());
        session().jfsn = c.jfsn;
        session().jfdhfs = c.jfdhfs;
        session().jfdh = c.jfdh;
        button("Button6")->click();
        doubleClickItem(1);
        doubleClickItem(2);
        EXPECT_EQ(figures(), QStringList({"29.99", c.preview}));
    }
}

TEST_P(TillTest, SelfServiceAmountAddsItsOwnLine) {
    pointsByAmount("1");
    auto addAmount = [&](const QString& typed, bool negative = false) {
        onNextModal<SelfServiceAmountDialog>([&](SelfServiceAmountDialog* d) {
            auto* zzje = control<MoneyEdit>(d, "zzje");
            EXPECT_EQ(zzje->amount(), Money());
            EXPECT_EQ(zzje->accessibleName(), QStringLiteral("请输入金额"));
            zzje->selectAll();
            pressKey(zzje, Qt::Key_Delete);
            typeText(zzje, typed);
            if (negative) {
                pressKey(zzje, Qt::Key_Minus);
            }
            pressEnter(zzje);
            pressEnter(control<QPushButton>(d, "Button1"));
        });
        button("Button9")->click();
    };
    addAmount("15.5");
    ASSERT_EQ(ListView1->rowCount(), 1);
    EXPECT_EQ(line(0), QStringList({"9999", QStringLiteral("自助消费"), "15.5", "1", "1", "15.5"}));
    EXPECT_EQ(figures(), QStringList({"15.5", "16"}));
    addAmount("15.5");
    EXPECT_EQ(line(1).at(0), "9999");
    EXPECT_EQ(figures(), QStringList({"31", "31"}));
    // The minus key turns the amount negative; no check stops it.
    addAmount("4", true);
    EXPECT_EQ(line(2).at(2), "-4");
    EXPECT_EQ(figures(), QStringList({"27", "27"}));

    // A self-service line takes the quantity and discount buttons like any other.
    selectLine(0);
    button("Button4")->click();
    button("Button7")->click();
    EXPECT_EQ(line(0).mid(3), QStringList({"2", "0.95", "14.725"}));
    EXPECT_EQ(figures(), QStringList({"40.95", "41"}));

    // Closed with its close box, the dialog adds nothing.
    onNextModal<SelfServiceAmountDialog>([&](SelfServiceAmountDialog* d) {
        typeText(control<MoneyEdit>(d, "zzje"), "8");
        d->close();
    });
    button("Button9")->click();
    EXPECT_EQ(ListView1->rowCount(), 3);
    EXPECT_EQ(figures(), QStringList({"40.95", "41"}));
}

TEST_P(TillTest, PaymentPasswordDialogDecidesWhatTheTillShows) {
    session().kmmsn = "1";
    execSql("update huiyjibxinx set zhifmim='' where bianh='0000000007'");
    execSql("update huiyjibxinx set kazhtaidaim='正常卡' where bianh='0000000007'");
    auto lookUpWith = [&](const QString& typed, const QString& password, bool pressEnterKey) {
        onNextModal<PaymentPasswordCheckDialog>([=](PaymentPasswordCheckDialog* d) {
            auto* field = control<QLineEdit>(d, "Edit1");
            EXPECT_EQ(field->text(), "");
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("密码验证"));
            typeText(field, password);
            if (pressEnterKey) {
                pressEnter(field);
            }
        });
        lookUp(typed);
    };

    // Right: the member is shown under a new serial number.
    doubleClickItem(0);
    app().clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
    lookUpWith("56789", "580247", true);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(text("Edit3"), "0000056789");
    EXPECT_EQ(cardPanel(), kLiSi);
    EXPECT_EQ(text("Edit1"), "260314093000");
    EXPECT_EQ(ListView1->rowCount(), 1);

    // Wrong, and only in the case of a letter: the card field is emptied, nothing else.
    app().clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(9, 31, 0)));
    lookUpWith("12345678901", "ab12", true);
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("支付密码不对")}));
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(screen->focusWidget(), edit["Edit3"]);
    EXPECT_EQ(cardPanel(), kLiSi);
    EXPECT_EQ(text("Edit1"), "260314093000");
    EXPECT_FALSE(screen->shownCard().has_value());

    // Closed without Enter: nothing changes, and the panel is not the typed card's.
    messages.clear();
    lookUpWith("12345678901", "Ab12", false);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(text("Edit3"), "12345678901");
    EXPECT_EQ(cardPanel(), kLiSi);
    EXPECT_EQ(text("Edit1"), "260314093000");
    EXPECT_FALSE(screen->shownCard().has_value());

    // An emptied payment password is matched by an empty entry.
    lookUpWith("7", "", true);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(text("Edit4"), QStringLiteral("赵六"));
    EXPECT_EQ(text("Edit1"), "260314093100");
    ASSERT_TRUE(screen->shownCard().has_value());
    EXPECT_EQ(screen->shownCard()->number, "0000000007");
}

TEST_P(TillTest, WhatTheSettlementsReadAndHowTheTillStartsOver) {
    session().kmmsn = "0";
    lookUp("12345678901");
    doubleClickItem(2);
    doubleClickItem(1);
    selectLine(1);
    button("Button7")->click();
    edit["Edit11"]->setText("4");

    const TillSaleText sale = screen->saleText();
    EXPECT_EQ(sale.serialNumber, "260314092653");
    EXPECT_EQ(sale.total, "28.99");
    ASSERT_EQ(sale.basket.size(), 2);
    EXPECT_EQ(sale.basket.at(1).discount, "0.95");
    EXPECT_EQ(sale.cardNumber, "12345678901");
    EXPECT_EQ(sale.memberName, QStringLiteral("王五"));
    EXPECT_EQ(sale.cardBalance, "0.1");
    EXPECT_EQ(sale.giftPoints, "4");
    EXPECT_EQ(sale.pointsBalance, "7");
    EXPECT_EQ(screen->phoneNumber(), "13900000000");
    ASSERT_TRUE(screen->shownCard().has_value());
    EXPECT_EQ(screen->shownCard()->balance, yuan("0.1"));
    EXPECT_EQ(screen->basket().totalValue(), yuan("28.99"));
    // A number typed without Enter is not the card on the panel.
    pressKey(edit["Edit3"], Qt::Key_Backspace);
    EXPECT_FALSE(screen->shownCard().has_value());
    edit["Edit3"]->setText("12345678901");

    screen->setSettlementControlsEnabled(false);
    for (const char* name : {"Button3", "Button6", "Button10"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(edit["Edit11"]->isEnabled());
    screen->setSettlementControlsEnabled(true);
    EXPECT_TRUE(button("Button3")->isEnabled());
    EXPECT_EQ(button("Button3")->text(), QStringLiteral("储值卡结算"));
    EXPECT_EQ(button("Button10")->text(), QStringLiteral("现金结算"));

    // A cash sale leaves the card panel and the step.
    UpDown1->setPosition(7);
    app().clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(11, 0, 0)));
    screen->resetAfterCashSale();
    EXPECT_EQ(text("Edit1"), "260314110000");
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(text("Edit2"), "0.00");
    EXPECT_EQ(text("Edit4"), QStringLiteral("王五"));
    EXPECT_EQ(text("Edit9"), "7");

    // A card sale empties everything and brings the step back to 5.
    doubleClickItem(0);
    app().clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(11, 5, 0)));
    screen->resetAfterCardSale();
    EXPECT_EQ(text("Edit1"), "260314110500");
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(text("Edit11"), "0");
    EXPECT_EQ(cardPanel(), QStringList({"", "", "", "", "0.00", "0", ""}));
    EXPECT_EQ(text("Edit9"), "5");
    EXPECT_EQ(UpDown1->position(), 5);
    EXPECT_FALSE(screen->shownCard().has_value());
}

// The two settlement buttons record the sale shown and leave the till ready for
// the next one.
TEST_P(TillTest, SettlementButtonsRecordTheSaleAndStartOver) {
    session().kmmsn = "0";
    session().xfdy = session().qhpdy = session().hwbqdy = session().xfdx = "0";
    pointsByAmount("1");
    lookUp("56789");
    doubleClickItem(0);
    edit["Edit11"]->setText("5");
    const QString serial = text("Edit1");
    messages.clear();
    button("Button3")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000056789'").toDouble(), 70.5);
    EXPECT_EQ(scalar("select jfye from huiyjibxinx where bianh='0000056789'"), "135");
    EXPECT_EQ(count("select count(*) from xiaofmingxliush where liushh='" + serial + "'"), 1);
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_TRUE(button("Button3")->isEnabled());

    // Pressed again with nothing in the till: refused, nothing written.
    messages.clear();
    button("Button3")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请先刷卡")});
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 1);

    doubleClickItem(1);
    messages.clear();
    onNextModal<CashTenderDialog>([this](CashTenderDialog* dialog) {
        auto* skje = dialog->findChild<MoneyEdit*>("skje");
        skje->selectAll();
        typeText(skje, "50");
        pressEnter(skje);
    });
    button("Button10")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
    EXPECT_EQ(scalar("select zlje from xianjxiaofmingx").toDouble(), 30.0);
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(text("Edit2"), "0.00");
}

// A card of 100 buys 99.7: it holds exactly 0.3, and a sale of 0.3 takes it to
// exactly 0. A balance stored with binary noise by an older program is read as
// the amount it stands for.
TEST_P(TillTest, ACardKeepsEveryFenThroughItsSales) {
    session().kmmsn = "0";
    session().xfdy = session().qhpdy = session().hwbqdy = session().xfdx = "0";
    pointsByAmount("1");
    const QString kaye = "select kaye from huiyjibxinx where bianh='0000056789'";
    execSql("update huiyjibxinx set kaye=100 where bianh='0000056789'");
    const struct {
        const char* price;
        double after;
        const char* shown;  // 卡金额 at the next lookup
    } sales[] = {{"99.7", 0.3, "0.3"}, {"0.3", 0.0, "0"}};
    for (const auto& s : sales) {
        SCOPED_TRACE(s.price);
        lookUp("56789");
        screen->addBasketLine("9999", QStringLiteral("自助消费"), s.price);
        messages.clear();
        button("Button3")->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
        EXPECT_EQ(scalar(kaye).toDouble(), s.after);
        lookUp("56789");
        EXPECT_EQ(text("Edit8"), s.shown);
        button("Button6")->click();
    }
    EXPECT_EQ(rowsOf(dm(), "select xiaofe,ye from xiaofmingx order by ye desc"),
              QStringList({"99.7|0.3", "0.3|0"}));

    execSql("update huiyjibxinx set kaye=0.29999999999999716, hysr='' where bianh='0000056789'");
    lookUp("56789");
    EXPECT_EQ(text("Edit8"), "0.3");
    EXPECT_EQ(Label13->text(), "");  // no birthday, no notice
    screen->addBasketLine("9999", QStringLiteral("自助消费"), "0.3");
    messages.clear();
    button("Button3")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    EXPECT_EQ(scalar(kaye).toDouble(), 0.0);
}

// The total is worked out from the lines after every change: no drift after
// deleting a line, an emptied basket shows 0.00 and is never settled, and the
// points preview comes from the exact total.
TEST_P(TillTest, TheTotalIsTheSumOfTheLinesAfterEveryChange) {
    session().kmmsn = "0";
    session().xfdy = session().qhpdy = session().hwbqdy = session().xfdx = "0";
    pointsByAmount("1");
    execSql("update huiyjibxinx set kaye=5 where bianh='0000056789'");
    lookUp("56789");
    doubleClickItem(2);  // 9.99
    selectLine(0);
    button("Button7")->click();  // 5% off: 9.4905
    button("Button4")->click();  // two of them
    EXPECT_EQ(figures(), QStringList({"18.981", "19"}));
    screen->addBasketLine("9999", QStringLiteral("自助消费"), "5");
    EXPECT_EQ(figures(), QStringList({"23.981", "24"}));
    selectLine(0);
    button("Button1")->click();
    EXPECT_EQ(figures(), QStringList({"5", "5"}));
    messages.clear();
    button("Button3")->click();  // the card holds exactly 5
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000056789'").toDouble(), 0.0);

    // An emptied basket is refused as a sale of nothing, and nothing is written.
    execSql("update huiyjibxinx set kaye=50 where bianh='0000056789'");
    lookUp("56789");
    doubleClickItem(2);
    screen->addBasketLine("9999", QStringLiteral("自助消费"), "0.1");
    selectLine(1);
    button("Button1")->click();
    selectLine(0);
    button("Button1")->click();
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(figures(), QStringList({"0.00", "0"}));
    messages.clear();
    button("Button3")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费额为零，不能结帐")});
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 1);
    EXPECT_EQ(count("select count(*) from jifmingx"), 1);

    // Half a yuan earns its point whatever way the lines got there.
    for (const char* price : {"0.01", "0.57", "-0.08"}) {
        screen->addBasketLine("9999", QStringLiteral("自助消费"), price);
    }
    EXPECT_EQ(figures(), QStringList({"0.5", "1"}));
}

// The self-service amount typed after a click into it, a comma as the decimal
// point; an amount with three decimals is refused by name and adds no line.
TEST_P(TillTest, SelfServiceAmountIsWhatTheOperatorTyped) {
    const struct {
        const char* typed;
        const char* message;  // nullptr: the line is added
    } cases[] = {{"12,5", nullptr}, {"0.005", "金额最多两位小数，请重新输入"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        onNextModal<SelfServiceAmountDialog>([&](SelfServiceAmountDialog* d) {
            auto* zzje = control<MoneyEdit>(d, "zzje");
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            QTest::mouseClick(zzje, Qt::LeftButton, {}, QPoint(zzje->width() / 2, zzje->height() / 2));
            QTest::keyClicks(QApplication::focusWidget(), c.typed);
            control<QPushButton>(d, "Button1")->click();
        });
        button("Button9")->click();
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_TRUE(messages.shown.isEmpty());
        }
    }
    ASSERT_EQ(ListView1->rowCount(), 1);
    EXPECT_EQ(line(0), QStringList({"9999", QStringLiteral("自助消费"), "12.5", "1", "1", "12.5"}));
}

// A card reader types the number faster than a person, Enter last. Wherever
// the focus is, the swipe looks the card up and changes nothing else; a person
// typing digits at a person's pace is not taken for a reader.
TEST_P(TillTest, ACardSwipeAnywhereLooksTheCardUpAndNothingElse) {
    const auto swipe = [](QWidget* where, const QString& digits) {
        QTest::keyClicks(where, digits);
        QTest::keyClick(where, Qt::Key_Return);
    };
    lookUp("12345678901");
    doubleClickItem(2);  // 可乐
    ASSERT_EQ(ListView1->rowCount(), 1);
    const QStringList before = figures();

    swipe(ListView2, "0000056789");
    EXPECT_EQ(ListView1->rowCount(), 1);
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(text("Edit3"), "0000056789");
    EXPECT_EQ(text("Edit4"), QStringLiteral("李四"));

    edit["Edit11"]->setText("");
    swipe(edit["Edit11"], "12345678901");
    EXPECT_EQ(text("Edit11"), "");
    EXPECT_EQ(text("Edit4"), QStringLiteral("王五"));

    // A person's digits, and a short run such as a quantity, stay where typed.
    for (const char c : {'5', '6', '7'}) {
        QTest::keyClick(edit["Edit11"], c, Qt::NoModifier, 80);
    }
    QTest::keyClick(edit["Edit11"], Qt::Key_Return, Qt::NoModifier, 80);
    EXPECT_EQ(text("Edit11"), "567");
    EXPECT_EQ(text("Edit4"), QStringLiteral("王五"));
    edit["Edit11"]->setText("");
    swipe(edit["Edit11"], "12");
    EXPECT_EQ(text("Edit11"), "12");
}

// 差额现金补足. Card 0000056789 holds 30, its opening deposit, and no points;
// the other cards hold their deposits too, so that the books check holds.
// Operator 0001 holds 营业收款 and 卡充值. The basket is 洗车 30 and 打蜡 20.
class SplitTenderTest : public TillTest {
protected:
    void beforeOpen() override {
        TillTest::beforeOpen();
        execSql("update huiyjibxinx set kaye=30 where bianh='0000056789'");
        execSql("update huiyjibxinx set jfye=0");
        execSql("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
                "('0000056789',30,'发卡','0001','2026-01-05 00:00:00'),"
                "('0000056789',0,'发卡赠送','0001','2026-01-05 00:00:00'),"
                "('12345678901',0.1,'发卡','0001','2026-01-05 00:00:00'),"
                "('12345678901',0,'发卡赠送','0001','2026-01-05 00:00:00'),"
                "('0000000007',50,'发卡','0001','2026-01-05 00:00:00'),"
                "('0000000007',0,'发卡赠送','0001','2026-01-05 00:00:00')");
        execSql("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0001','0106'),"
                "('0001','0102')");
        session().czydm = "0001";
        session().kmmsn = "0";
        session().xfdy = session().qhpdy = session().hwbqdy = session().xfdx = "0";
        pointsByAmount("1");
    }

    void ringUpFifty() {
        lookUp("56789");
        doubleClickItem(0);
        doubleClickItem(1);
        ASSERT_EQ(text("Edit2"), "50");
    }
    // Presses 储值卡结算; when the cash dialog opens, tender is typed into it
    // and Enter pressed (meanwhile runs first), or it is closed for an empty tender.
    void settle(const QString& tender, const std::function<void()>& meanwhile = {}) {
        messages.clear();
        onNextModal<CashTenderDialog>([=, this](CashTenderDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("差额现金补足"));
            // Nothing is held while the operator counts the cash.
            EXPECT_FALSE(dm().inTransaction());
            if (meanwhile) {
                meanwhile();
            }
            if (tender.isEmpty()) {
                return;
            }
            auto* skje = control<MoneyEdit>(d, "skje");
            skje->selectAll();
            typeText(skje, tender);
            dueAndChange = {control<MoneyEdit>(d, "ysje")->amount(),
                            control<MoneyEdit>(d, "zlje")->amount()};
            pressEnter(skje);
        });
        button("Button3")->click();
    }
    static QString question(const char* balance, const char* difference) {
        return QStringLiteral("卡余额不足：卡内余额%1元，本次消费50.00元，还差%2元。\n"
                              "是否用现金补足差额？")
            .arg(QString::fromUtf8(balance), QString::fromUtf8(difference));
    }
    QString kaye() { return scalar("select kaye from huiyjibxinx where bianh='0000056789'"); }
    // The deposit ledger after the opening deposits: each operator's rows in
    // the order written (operator 0002 is the other workstation's).
    QStringList deposits() {
        return rowsOf(dm(), "select kae,cunkleib,caozyuandma from cunkmingx where cunkleib in ('充值','充值赠送') "
                            "order by caozyuandma," + insertionOrder());
    }
    // What a sale writes: card sale headers, their lines, points rows, cash sales.
    QList<int> saleRows() {
        return {count("select count(*) from xiaofmingx"),
                count("select count(*) from xiaofmingxliush"),
                count("select count(*) from jifmingx"),
                count("select count(*) from xianjxiaofmingx")};
    }
    void expectBooksHold() {
        const BooksReport report = checkBooks(dm());
        EXPECT_TRUE(report.holds()) << booksSummaryText(report).toStdString();
    }

    QList<Money> dueAndChange;
};
VELSTRA_DB_TEST_SUITE(SplitTenderTest);

// A card of 30 buys 50: the question names the difference, the cash dialog asks
// for 20, 50 is tendered and 30 given back; one recharge of 20 and the sale of
// 50 are written together and the card is left at 0.
TEST_P(SplitTenderTest, TheCardPaysWhatItHoldsAndCashTheRest) {
    ringUpFifty();
    edit["Edit11"]->setText("5");
    const QString serial = text("Edit1");
    settle("50");
    EXPECT_EQ(messages.texts(), QStringList({question("30.00", "20.00"), QStringLiteral("消费成功")}));
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Question);
    EXPECT_EQ(dueAndChange, QList<Money>({yuan("20"), yuan("30")}));

    EXPECT_EQ(kaye().toDouble(), 0.0);
    EXPECT_EQ(scalar("select jfye from huiyjibxinx where bianh='0000056789'"), "55");
    EXPECT_EQ(deposits(), QStringList({QStringLiteral("20|充值|0001"), QStringLiteral("0|充值赠送|0001")}));
    EXPECT_EQ(rowsOf(dm(), "select liushh,bianh,xiaofe,caozhyuandaim,ye from xiaofmingx"),
              QStringList{serial + "|0000056789|50|0001|0"});
    // The recharge carries the sale's time.
    EXPECT_EQ(count("select count(*) from cunkmingx c, xiaofmingx x where c.rq=x.sj"), 2);
    EXPECT_EQ(rowsOf(dm(), "select xiaofliebhao,je from xiaofmingxliush order by " + insertionOrder()),
              QStringList({"0001|30", "0002|20"}));
    EXPECT_EQ(rowsOf(dm(), "select jf,jflb,liushh from jifmingx order by " + insertionOrder()),
              QStringList({QStringLiteral("50|消费积分|") + serial,
                           QStringLiteral("5|赠送积分|") + serial}));
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 0);
    expectBooksHold();
    // The till starts over.
    EXPECT_EQ(text("Edit3"), "");
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_TRUE(button("Button3")->isEnabled());
}

// Every way of not taking the cash writes nothing and leaves the sale on the
// till; an operator without 卡充值 or 营业收款 is refused as ever, without an
// offer. Afterwards the difference is taken exactly.
TEST_P(SplitTenderTest, NotTakingTheCashWritesNothing) {
    ringUpFifty();
    const QString offer = question("30.00", "20.00");
    const QString tooLittle = QStringLiteral("找零金额不能小于零");
    const QString refusal = QStringLiteral("卡余额不足，请充值");
    const struct {
        const char* what;
        const char* revoke;  // a right taken away first, or nullptr
        bool yes;
        const char* tender;  // typed into the cash dialog; empty: the dialog is closed
        QStringList said;
    } cases[] = {
        {"answered No", nullptr, false, "", {offer}},
        {"cash dialog closed", nullptr, true, "", {offer}},
        {"too little tendered, then closed", nullptr, true, "19.99", {offer, tooLittle}},
        {"without 卡充值", "0102", false, "", {refusal}},
        {"without 营业收款", "0106", false, "", {refusal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.revoke) {
            execSql(QStringLiteral("delete from yonghquanxdaim where quanxdaim='%1'").arg(c.revoke));
        }
        messages.answers = {c.yes};
        if (c.yes) {
            settle(QString::fromUtf8(c.tender));
        } else {
            messages.clear();
            button("Button3")->click();
        }
        EXPECT_EQ(messages.texts(), c.said);
        EXPECT_EQ(kaye().toDouble(), 30.0);
        EXPECT_EQ(deposits(), QStringList());
        EXPECT_EQ(saleRows(), QList<int>({0, 0, 0, 0}));
        EXPECT_EQ(ListView1->rowCount(), 2);
        EXPECT_EQ(text("Edit3"), "0000056789");
        EXPECT_TRUE(button("Button3")->isEnabled());
        messages.answers.clear();
        execSql("delete from yonghquanxdaim");
        execSql("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0001','0106'),"
                "('0001','0102')");
    }

    // The exact difference: no change.
    settle("20");
    EXPECT_EQ(messages.last(), QStringLiteral("消费成功"));
    EXPECT_EQ(dueAndChange, QList<Money>({yuan("20"), Money()}));
    EXPECT_EQ(kaye().toDouble(), 0.0);
    EXPECT_EQ(deposits(), QStringList({QStringLiteral("20|充值|0001"), QStringLiteral("0|充值赠送|0001")}));
    expectBooksHold();
}

// Another workstation changes the card's balance while the cash is counted: the
// locked row decides, the sale is refused with nothing of it written, and the
// other workstation's change stands. Pressed again, the sale goes by the new
// balance: from the card alone, or with a new difference.
TEST_P(SplitTenderTest, ABalanceChangedBeforeTheCashIsTakenRefusesTheSale) {
    auto other = secondWorkstation(engine(), "velstra-test-other-till");
    const struct {
        const char* what;
        double recharge;  // by the other workstation, 充值 row and balance
        const char* between;
        const char* secondDifference;  // nullptr: the card covers the sale
        const char* secondTender;
    } cases[] = {
        {"recharged by 100", 100, "（原为30元，现为130元）", nullptr, ""},
        {"lowered by 10", -10, "（原为30元，现为20元）", "30.00", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        execSql("update huiyjibxinx set kaye=30, jfye=0 where bianh='0000056789'");
        for (const char* table : {"xiaofmingx", "xiaofmingxliush", "jifmingx"}) {
            execSql(QStringLiteral("delete from ") + QString::fromLatin1(table));
        }
        execSql("delete from cunkmingx where cunkleib in ('充值','充值赠送')");
        ringUpFifty();
        settle("50", [&] { rechargeFrom(*other, "0000056789", c.recharge); });
        EXPECT_EQ(messages.texts(),
                  QStringList({question("30.00", "20.00"),
                               QStringLiteral("收取现金期间卡余额有变动") + QString::fromUtf8(c.between) +
                                   QStringLiteral("，本次没有记账。请把收取的现金退还顾客，"
                                                  "再按“储值卡结算”重新结算。")}));
        const QStringList otherRows = {floatToText(c.recharge) + QStringLiteral("|充值|0002"),
                                       QStringLiteral("0|充值赠送|0002")};
        EXPECT_EQ(deposits(), otherRows);
        EXPECT_EQ(kaye().toDouble(), 30 + c.recharge);
        EXPECT_EQ(saleRows(), QList<int>({0, 0, 0, 0}));
        EXPECT_EQ(ListView1->rowCount(), 2);

        if (c.secondDifference) {
            settle(QString::fromUtf8(c.secondTender));
            EXPECT_EQ(messages.texts(),
                      QStringList({question("20.00", c.secondDifference), QStringLiteral("消费成功")}));
            EXPECT_EQ(deposits(), QStringList({QStringLiteral("30|充值|0001"),
                                               QStringLiteral("0|充值赠送|0001")}) + otherRows);
        } else {
            messages.clear();
            button("Button3")->click();
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
            EXPECT_EQ(deposits(), otherRows);
        }
        EXPECT_EQ(kaye().toDouble(), 30 + c.recharge + (c.secondDifference ? 30 : 0) - 50);
        EXPECT_EQ(saleRows(), QList<int>({1, 2, 1, 0}));
        expectBooksHold();
    }
    other.reset();
}
