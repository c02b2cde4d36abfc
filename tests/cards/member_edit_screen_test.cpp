/*
 * Tests the member-edit dialog, which the register opens for its selected row, on the RegisterTest
 * members. The dialog starts from that row: name, a unit combo listing the danwbiao units,
 * address, phone, and a birthday split into month and day UpDownEdit controls read from hysr.
 * Button1 saves to huiyjibxinx and, on success, hides the dialog. The tests cover the modal open
 * through Button6, saving stepped birthdays, keeping untouched values, a failed update that leaves
 * the dialog open and the row unchanged, and how offeredBirthday reads the shown birthday text.
 */
#include "cards/member_edit.h"
#include "cards/member_edit_screen.h"
#include "cards/member_register_ui.h"
#include "member_register_fixture.h"

#include <QApplication>
#include <QTimer>

using namespace velstra;
using namespace velstra::test;

class MemberEditTest : public RegisterTest {
protected:
    // Opens the edit for the selected member without waiting in its modal loop.
    MemberEditScreen* openEdit() {
        MemberEditScreen* edit = screen->memberEdit();
        edit->open();
        return edit;
    }
    template <typename T>
    T* in(MemberEditScreen* edit, const char* name) {
        return control<T>(edit, QString::fromLatin1(name));
    }
    // column and number are spliced straight into the SQL; callers pass fixed column names and
    // card numbers.
    QString member(const QString& column, const QString& number) {
        return scalar(QStringLiteral("select %1 from huiyjibxinx where bianh='%2'").arg(column, number));
    }
};
VELSTRA_DB_TEST_SUITE(MemberEditTest);

TEST_P(MemberEditTest, StartsFromTheRegisterRowAndSavesWhatTheUpDownControlsSet) {
    select("0000000056");
    // 编辑 opens the dialog modally; here it is closed from inside its loop.
    bool shown = false;
    // A zero timer fires once an event loop runs, here inside the modal loop started by the click,
    // so it can record which dialog is modal and close it, letting click() return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        shown = modal && modal->objectName() == "TForm_kxxxg";
        if (modal) {
            modal->close();
        }
    });
    find<QPushButton>("Button6")->click();
    EXPECT_TRUE(shown);

    MemberEditScreen* edit = openEdit();
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("卡信息修改"));
    EXPECT_EQ(in<QLineEdit>(edit, "Edit1")->text(), QStringLiteral("张三"));
    auto* dw = in<QComboBox>(edit, "dw");
    EXPECT_EQ(dw->currentText(), QStringLiteral("市二中"));
    // Only the two units the fixture inserts are offered.
    EXPECT_EQ(dw->count(), 2);
    EXPECT_EQ(in<QLineEdit>(edit, "Edit3")->text(), QStringLiteral("学府路1号"));
    EXPECT_EQ(in<QLineEdit>(edit, "Edit4")->text(), "13800000001");
    auto* month = in<UpDownEdit>(edit, "Edit5");
    auto* day = in<UpDownEdit>(edit, "Edit6");
    EXPECT_EQ(month->text(), "03");
    EXPECT_EQ(day->text(), "15");

    // Month 03 stepped up shows "4", and day 15 stepped down ten times shows "5": while edited the
    // controls show the plain number.
    month->stepUp();
    for (int i = 0; i < 10; ++i) {
        day->stepDown();
    }
    EXPECT_EQ(month->text(), "4");
    EXPECT_EQ(day->text(), "5");
    in<QLineEdit>(edit, "Edit1")->setText(QStringLiteral("张三丰"));
    in<QLineEdit>(edit, "Edit4")->setText("13900000000");
    // A unit picked from the list; its address and phone are not taken over.
    dw->setCurrentIndex(dw->findText(QStringLiteral("市一中")));
    // The register showed a birthday query; after saving it shows the filter query.
    find<QPushButton>("Button5")->click();
    in<QPushButton>(edit, "Button1")->click();
    // The save refreshes the register, so the test waits for its reads before checking the list.
    waitForReads();

    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("编辑完毕!")}));
    // After saving, the controls show two digits again, and hysr stores "0405".
    EXPECT_EQ(month->text(), "04");
    EXPECT_EQ(day->text(), "05");
    EXPECT_FALSE(edit->isVisible());
    // Balance 10.5 and points 3 are not touched by the edit, and the address stays 学府路1号 instead
    // of the unit's own address.
    EXPECT_EQ(rows(dm(), "select xingm,damwmingch,danwdizh,dianhhaom,hysr,kaye,jfye from "
                         "huiyjibxinx where bianh='0000000056'"),
              QStringList({QStringLiteral("张三丰|市一中|学府路1号|13900000000|0405|10.5|3")}));
    // The refresh uses the empty filter, so all five fixture cards are listed again.
    EXPECT_EQ(ListView1->rowCount(), 5);
    EXPECT_EQ(ListView1->cell(numbers().indexOf("0000000056"), RegisterBirthday),
              QStringLiteral("04月05日"));
}

TEST_P(MemberEditTest, KeepsWhatIsNotTouched) {
    // A unit deleted since issue stays the member's unit; an untouched birthday stays.
    execSql("delete from danwbiao where danwmingch='市二中'");
    select("0000000056");
    MemberEditScreen* edit = openEdit();
    EXPECT_EQ(in<QComboBox>(edit, "dw")->currentText(), QStringLiteral("市二中"));
    // Typing into the editable combo and then erasing it must bring back the unit that no longer
    // exists in danwbiao.
    typeText(in<QComboBox>(edit, "dw")->lineEdit(), "x");
    pressKey(in<QComboBox>(edit, "dw")->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(in<QComboBox>(edit, "dw")->currentText(), QStringLiteral("市二中"));
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(member("damwmingch", "0000000056"), QStringLiteral("市二中"));
    EXPECT_EQ(member("hysr", "0000000056"), "0315");
}

TEST_P(MemberEditTest, AFailedSaveChangesNothingAndStaysOpen) {
    select("0000000056");
    MemberEditScreen* edit = openEdit();
    in<QLineEdit>(edit, "Edit1")->setText(QStringLiteral("改名"));
    {
        // The condition 1=1 makes every update of huiyjibxinx fail, so the save cannot write even
        // part of the row.
        FailingStatement fail(dm(), "update", "huiyjibxinx", "1=1");
        in<QPushButton>(edit, "Button1")->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(member("xingm", "0000000056"), QStringLiteral("张三"));
}

TEST_P(MemberEditTest, AMemberWithoutABirthdayKeepsNoneUnlessOneIsSet) {
    // Without a birthday nothing is offered, and editing the rest stores none.
    select("0000000099");
    MemberEditScreen* edit = openEdit();
    auto* month = in<UpDownEdit>(edit, "Edit5");
    auto* day = in<UpDownEdit>(edit, "Edit6");
    EXPECT_EQ(month->text(), "");
    EXPECT_EQ(day->text(), "");
    in<QLineEdit>(edit, "Edit3")->setText(QStringLiteral("新地址"));
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(member("hysr", "0000000099"), "");
    EXPECT_EQ(member("danwdizh", "0000000099"), QStringLiteral("新地址"));

    // Half a birthday is refused; a whole one is stored; Delete takes it away again.
    select("0000000099");
    edit = openEdit();
    month = in<UpDownEdit>(edit, "Edit5");
    day = in<UpDownEdit>(edit, "Edit6");
    // From empty, a month step up gives 1, and later a day step down gives 31, hence the stored
    // "0131".
    month->stepUp();
    messages.clear();
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("生日请选择月和日，或把两者都清空（不记生日）")});
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(member("hysr", "0000000099"), "");
    day->stepDown();
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(member("hysr", "0000000099"), "0131");
    select("0000000099");
    edit = openEdit();
    // Delete on the month and Backspace on the day empty both controls, which is the whole-empty
    // case that stores no birthday.
    pressKey(in<UpDownEdit>(edit, "Edit5"), Qt::Key_Delete);
    pressKey(in<UpDownEdit>(edit, "Edit6"), Qt::Key_Backspace);
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(member("hysr", "0000000099"), "");

    // A part-birthday is offered as far as it can be read, and kept as stored when untouched.
    execSql("update huiyjibxinx set hysr='05' where bianh='0000000099'");
    select("0000000099");
    edit = openEdit();
    EXPECT_EQ(in<UpDownEdit>(edit, "Edit5")->text(), "05");
    EXPECT_EQ(in<UpDownEdit>(edit, "Edit6")->text(), "");
    in<QPushButton>(edit, "Button1")->click();
    EXPECT_EQ(member("hysr", "0000000099"), "05");

    const QList<QPair<QString, OfferedBirthday>> cases = {
        {QStringLiteral("03月15日"), {"03", "15"}},
        {QStringLiteral("月日"), {"", ""}},
        {QStringLiteral("05月日"), {"05", ""}},   // month only
        {QStringLiteral("25月日"), {"", "25"}},   // day only: no month 25
        {QStringLiteral("7月日"), {"07", ""}},
        {QStringLiteral("40月日"), {"", ""}},
    };
    for (const auto& [shown, offered] : cases) {
        const OfferedBirthday got = offeredBirthday(shown);
        EXPECT_EQ(got.month, offered.month) << shown.toStdString();
        EXPECT_EQ(got.day, offered.day) << shown.toStdString();
    }
}
