/*
 * Edits the details of the member selected in the register. FormShow loads the unit list, fills
 * the fields and records the birthday it offered. Button1Click checks and pads the birthday and
 * saves through saveMemberDetails. It then calls the register's Button1Click and closes the
 * dialog. An empty m_number marks that no member was selected, and saving then does nothing.
 */
#include "cards/member_edit_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/member_edit.h"
#include "cards/member_register_screen.h"
#include "cards/member_register_ui.h"
#include "lists/report_query.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

MemberEditScreen::MemberEditScreen(ScreenContext& ctx, MemberRegisterScreen* memberRegister, QWidget* parent)
    : ScreenDialog(ctx, parent), m_register(memberRegister) {
    setObjectName(QStringLiteral("TForm_kxxxg"));
    setWindowTitle(QStringLiteral("卡信息修改"));

    auto lineEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    Edit1 = lineEdit("Edit1");
    dw = new QComboBox(this);
    dw->setObjectName(QStringLiteral("dw"));
    makePickOnly(dw, false);
    Edit3 = lineEdit("Edit3");
    Edit4 = lineEdit("Edit4");
    Edit5 = new UpDownEdit("Edit5", 1, 12, this);
    Edit6 = new UpDownEdit("Edit6", 1, 31, this);
    // Emptied with Delete: a member need not have a birthday.
    Edit5->setClearable(true);
    Edit6->setClearable(true);
    Edit5->setAccessibleName(QStringLiteral("生日月"));
    Edit6->setAccessibleName(QStringLiteral("生日日"));
    Button1 = makeButton(QStringLiteral("保存"), "Button1", this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow(QStringLiteral("姓名"), Edit1);
    addRow(QStringLiteral("单位"), dw);
    addRow(QStringLiteral("地址"), Edit3);
    addRow(QStringLiteral("电话"), Edit4);
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(Edit5);
    // Each UpDownEdit's arrows() widget is laid out right beside its field.
    birthday->addWidget(Edit5->arrows());
    birthday->addWidget(new QLabel(QStringLiteral("月"), this));
    birthday->addWidget(Edit6);
    birthday->addWidget(Edit6->arrows());
    birthday->addWidget(new QLabel(QStringLiteral("日"), this));
    birthday->addStretch();
    auto* birthdayLabel = new QLabel(QStringLiteral("生日"), this);
    // The caption's buddy is the month field, so the caption leads to the month.
    birthdayLabel->setBuddy(Edit5);
    grid->addWidget(birthdayLabel, row, 0);
    grid->addLayout(birthday, row, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttonRow({Button1}));

    connect(Button1, &QPushButton::clicked, this, &MemberEditScreen::Button1Click);
    // Enter moves from field to field, and from the last to 保存.
    setMainButton(Button1);
    fixSizeAtLeast(this, 360);
}

void MemberEditScreen::FormShow() {
    // With nothing selected, m_number is cleared and the fields keep whatever they held before.
    const std::optional<RegisterMember> member = m_register->selectedMember();
    if (!member) {
        m_number.clear();
        return;
    }
    QStringList units;
    // The result of runAction is ignored: a failed unit query leaves the list empty and the member
    // still loads.
    runAction([&] { units = unitNames(m_ctx.app.dm); });
    dw->clear();
    dw->addItems(units);
    m_number = member->number;
    Edit1->setText(member->name);
    // Also a unit no longer in the list.
    dw->setCurrentIndex(dw->findText(member->unit));
    dw->setEditText(member->unit);
    Edit3->setText(member->address);
    Edit4->setText(member->phone);
    const OfferedBirthday offered = offeredBirthday(member->birthday);
    Edit5->setText(offered.month);
    Edit6->setText(offered.day);
    // The birthday as offered is kept so that Button1Click can tell whether the operator changed
    // it.
    m_offered = {offered.month, offered.day};
    Edit1->setFocus();
}

void MemberEditScreen::Button1Click() {
    if (m_number.isEmpty()) {
        return;
    }
    // A birthday left as offered stays as stored, also one the register can
    // show only in part; one that is changed needs both month and day, or
    // neither (no birthday).
    const bool untouched = Edit5->text() == m_offered.first && Edit6->text() == m_offered.second;
    // With ("05", "") offered and left alone, the save keeps the stored birthday. Changing the
    // month to 06 with the day still empty is refused here, while clearing both saves no birthday.
    if (!untouched && Edit5->text().isEmpty() != Edit6->text().isEmpty()) {
        say(QStringLiteral("生日请选择月和日，或把两者都清空（不记生日）"));
        (Edit5->text().isEmpty() ? Edit5 : Edit6)->setFocus();
        return;
    }
    if (!Edit5->text().isEmpty()) {
        // Padding comes after untouched is decided, so "3" becomes "03" in the field and is saved
        // as two digits.
        Edit5->setText(padZeros(Edit5->text(), 2));
    }
    if (!Edit6->text().isEmpty()) {
        Edit6->setText(padZeros(Edit6->text(), 2));
    }
    // The values follow the struct's order: number, name, unit, address, phone, month, day. The
    // unit is the combo box's current text.
    MemberDetails details{m_number,      Edit1->text(), dw->currentText(), Edit3->text(),
                          Edit4->text(), Edit5->text(), Edit6->text()};
    details.keepBirthday = untouched;
    // A failure changes nothing: the dialog stays open to try again.
    if (!runAction([&] { saveMemberDetails(m_ctx.app.dm, details); })) {
        return;
    }
    say(QStringLiteral("编辑完毕!"));
    // The register's Button1Click is called after a successful save and before the dialog closes.
    m_register->Button1Click();
    accept();
}

}  // namespace velstra
