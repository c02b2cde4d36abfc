/*
 * The member register dialog: filter and birthday-range panes over the register list and its
 * totals, then the selected member's redemption and SMS histories beside the redemption and
 * text-message panes. Both queries go through fillRegister, which hands one register query to
 * ListFill for a background read into ListView1 and fills the three totals fields when it ends.
 * Every member action works on selectedMember(), the row selected in ListView1, read back by
 * RegisterColumn positions. Choosing a row loads that member's points and histories. A text
 * message runs asynchronously through the gateway; m_smsCall holds the call under way, and the
 * send pane stays locked until smsAnswered takes the reply.
 */
#include "cards/member_register_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "ui/work_progress_ui.h"
#include "cards/card_issue.h"
#include "cards/member_edit_screen.h"
#include "cards/member_register_ui.h"
#include "cards/member_sms.h"
#include "cards/redemption.h"
#include "lists/report_query.h"
#include "lists/report_screen_ui.h"
#include "lists/report_view_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velstra {

namespace {

// A field the code fills and the operator only reads, such as the totals and the points balance.
QLineEdit* readOnlyField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

// A label and its field side by side in a grid.
void addCaptioned(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field) {
    // The label is parented to the field's parent so it sits in the same group box; each caption
    // and field pair takes two grid columns, so callers use columns 0, 2 and 4.
    auto* label = new QLabel(caption, field->parentWidget());
    setCaption(label, field);
    grid->addWidget(label, row, column);
    grid->addWidget(field, row, column + 1);
}

QLabel* plainLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Points typed for a redemption: at most nine digits, so the number always fits.
constexpr int kPointsMaxLength = 9;

}  // namespace

// The gateway starts with empty settings; Button4Click loads them from the configuration before
// each send.
MemberRegisterScreen::MemberRegisterScreen(ScreenContext& ctx, QWidget* parent)
    : ScreenDialog(ctx, parent), m_gateway(new SmsGateway({}, this)) {
    setObjectName(QStringLiteral("TForm_znkxxb"));
    setWindowTitle(QStringLiteral("智能卡信息表"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // The register and its totals.
    ListView1 = new ReportView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("智能卡信息表"));
    // The column order must match RegisterColumn, because selectedMember and other screens read
    // cells by those positions.
    ListView1->setColumns(registerColumns());
    ListView1->setMinimumSize(760, 260);
    Edit3 = readOnlyField("Edit3", this);
    Edit4 = readOnlyField("Edit4", this);
    Edit5 = readOnlyField("Edit5", this);
    Button6 = makeButton(QStringLiteral("编辑"), "Button6", this);
    auto* totals = new QHBoxLayout;
    for (const auto& [caption, field] :
         {std::pair{QStringLiteral("卡数量"), Edit3}, std::pair{QStringLiteral("卡余额小计"), Edit4},
          std::pair{QStringLiteral("积分余额小计"), Edit5}}) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        field->setMaximumWidth(140);
        totals->addWidget(label);
        totals->addWidget(field);
    }
    totals->addStretch();
    totals->addWidget(Button6);

    // Filters.
    GroupBox2 = new QGroupBox(QStringLiteral("查询条件"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Edit1 = new QLineEdit(GroupBox2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Typed numbers may be shorter than a card number; Button1Click pads them before the query.
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    Edit2 = new QLineEdit(GroupBox2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    dw = new QComboBox(GroupBox2);
    dw->setObjectName(QStringLiteral("dw"));
    // Backspace empties the box, so a unit once picked can be removed from the filter; the list
    // itself is loaded in FormShow.
    makePickOnly(dw, true);
    dw->setMinimumWidth(140);
    kzt = new QComboBox(GroupBox2);
    kzt->setObjectName(QStringLiteral("kzt"));
    makePickOnly(kzt, true);
    kzt->addItems({kNormalCard, kLostCard});
    Edit8 = new QLineEdit(GroupBox2);
    Edit8->setObjectName(QStringLiteral("Edit8"));
    Button1 = makeButton(QStringLiteral("查询"), "Button1", GroupBox2);
    Button2 = makeButton(QStringLiteral("导出数据"), "Button2", GroupBox2);
    auto* filterGrid = new QGridLayout(GroupBox2);
    addCaptioned(filterGrid, 0, 0, QStringLiteral("卡号"), Edit1);
    addCaptioned(filterGrid, 0, 2, QStringLiteral("姓名"), Edit2);
    addCaptioned(filterGrid, 0, 4, QStringLiteral("单位"), dw);
    addCaptioned(filterGrid, 1, 0, QStringLiteral("卡状态"), kzt);
    addCaptioned(filterGrid, 1, 2, QStringLiteral("电话"), Edit8);
    filterGrid->addLayout(buttonRow({Button1, Button2}), 1, 4, 1, 2);

    // Birthday range.
    GroupBox7 = new QGroupBox(QStringLiteral("生日查询"), this);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    // Month fields run 1 to 12 and day fields 1 to 31 whatever the month; Button5Click pads them
    // to two digits.
    Edit9 = new UpDownEdit("Edit9", 1, 12, GroupBox7);
    Edit10 = new UpDownEdit("Edit10", 1, 31, GroupBox7);
    Edit11 = new UpDownEdit("Edit11", 1, 12, GroupBox7);
    Edit12 = new UpDownEdit("Edit12", 1, 31, GroupBox7);
    Edit9->setAccessibleName(QStringLiteral("从月"));
    Edit10->setAccessibleName(QStringLiteral("从日"));
    Edit11->setAccessibleName(QStringLiteral("到月"));
    Edit12->setAccessibleName(QStringLiteral("到日"));
    Button5 = makeButton(QStringLiteral("确定"), "Button5", GroupBox7);
    auto* birthdayRow = new QHBoxLayout(GroupBox7);
    auto addPart = [&](UpDownEdit* edit, const QString& unit) {
        birthdayRow->addWidget(edit);
        // The arrows are a separate widget parented to the group box, so they must be placed in
        // the layout next to their field.
        birthdayRow->addWidget(edit->arrows());
        birthdayRow->addWidget(plainLabel(unit, GroupBox7));
    };
    birthdayRow->addWidget(plainLabel(QStringLiteral("从"), GroupBox7));
    addPart(Edit9, QStringLiteral("月"));
    addPart(Edit10, QStringLiteral("日"));
    birthdayRow->addSpacing(12);
    birthdayRow->addWidget(plainLabel(QStringLiteral("到"), GroupBox7));
    addPart(Edit11, QStringLiteral("月"));
    addPart(Edit12, QStringLiteral("日"));
    birthdayRow->addStretch();
    birthdayRow->addWidget(Button5);

    // The selected member's histories.
    GroupBox5 = new QGroupBox(QStringLiteral("积分兑换记录"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    ListView2 = new ReportList(GroupBox5);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setAccessibleName(QStringLiteral("积分兑换记录"));
    ListView2->setColumns({QString(), QStringLiteral("兑换积分"), QStringLiteral("本次剩余积分"),
                           QStringLiteral("时间"), QStringLiteral("备注"), QStringLiteral("操作员")},
                          {10, 70, 90, 140, 120, 60});
    ListView2->setEmptyHint(QStringLiteral("单击上面的会员，这里列出他的积分兑换"));
    (new QVBoxLayout(GroupBox5))->addWidget(ListView2);
    GroupBox6 = new QGroupBox(QStringLiteral("短信记录"), this);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    ListView3 = new ReportList(GroupBox6);
    ListView3->setObjectName(QStringLiteral("ListView3"));
    ListView3->setAccessibleName(QStringLiteral("短信记录"));
    ListView3->setColumns({QString(), QStringLiteral("内容"), QStringLiteral("时间"),
                           QStringLiteral("操作员")},
                          {10, 160, 140, 60});
    ListView3->setEmptyHint(QStringLiteral("单击上面的会员，这里列出发给他的短信"));
    (new QVBoxLayout(GroupBox6))->addWidget(ListView3);

    // Redemption.
    GroupBox3 = new QGroupBox(QStringLiteral("积分兑换"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    Edit6 = readOnlyField("Edit6", GroupBox3);
    Edit7 = new QLineEdit(GroupBox3);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    makeDigitsOnly(Edit7, kPointsMaxLength);
    Memo1 = new QPlainTextEdit(GroupBox3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Memo1->setMaximumHeight(60);
    Button3 = makeButton(QStringLiteral("兑换"), "Button3", GroupBox3);
    auto* redeemGrid = new QGridLayout(GroupBox3);
    addCaptioned(redeemGrid, 0, 0, QStringLiteral("原积分"), Edit6);
    addCaptioned(redeemGrid, 1, 0, QStringLiteral("兑换积分"), Edit7);
    addCaptioned(redeemGrid, 2, 0, QStringLiteral("备注"), Memo1);
    redeemGrid->addLayout(buttonRow({Button3}), 3, 0, 1, 2);

    // Text message.
    GroupBox4 = new QGroupBox(QStringLiteral("短信发送"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    Memo2 = new QPlainTextEdit(GroupBox4);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setTabChangesFocus(true);
    Button4 = makeButton(QStringLiteral("确定"), "Button4", GroupBox4);
    auto* smsGrid = new QGridLayout(GroupBox4);
    addCaptioned(smsGrid, 0, 0, QStringLiteral("内容"), Memo2);
    smsGrid->addLayout(buttonRow({Button4}), 1, 0, 1, 2);

    auto* top = new QHBoxLayout;
    // Stretch factors share spare width: 3 to 2 across the top, and 3, 3, 2, 2 across the bottom;
    // ListView1 alone takes spare height.
    top->addWidget(GroupBox2, 3);
    top->addWidget(GroupBox7, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(GroupBox5, 3);
    bottom->addWidget(GroupBox6, 3);
    bottom->addWidget(GroupBox3, 2);
    bottom->addWidget(GroupBox4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ListView1, 1);
    layout->addLayout(totals);
    layout->addLayout(bottom);

    m_edit = new MemberEditScreen(ctx, this, this);
    // Fills ListView1; its readingChanged signal drives the export button below.
    m_fill = new ListFill(ctx, this, ListView1);
    // The list is exported whole: 导出 waits for the end of a read.
    connect(m_fill, &ListFill::readingChanged, this, [this](bool reading) { Button2->setEnabled(!reading); });

    connect(Button1, &QPushButton::clicked, this, &MemberRegisterScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &MemberRegisterScreen::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &MemberRegisterScreen::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &MemberRegisterScreen::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &MemberRegisterScreen::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &MemberRegisterScreen::Button6Click);
    connect(ListView1, &ReportView::rowChosen, this, &MemberRegisterScreen::ListView1Click);
    // Enter in a filter field runs the query.
    for (QLineEdit* edit : {Edit1, Edit2, Edit8}) {
        connect(edit, &QLineEdit::returnPressed, this, &MemberRegisterScreen::Button1Click);
        ownsEnter(edit);
    }
    // Enter in the points field moves on to the remark rather than redeeming, so a redemption
    // needs its own button press.
    connect(Edit7, &QLineEdit::returnPressed, this, [this] { Memo1->setFocus(); });
    ownsEnter(Edit7);
    resize(1100, 720);
}

// Every showing starts from an empty register, empty filters and zero totals, and reloads the unit
// names, so nothing from an earlier visit stays.
void MemberRegisterScreen::FormShow() {
    ListView1->clearRows();
    ListView2->clearRows();
    ListView3->clearRows();
    for (QLineEdit* edit : {Edit1, Edit2, Edit4, Edit6, Edit7, Edit8}) {
        edit->clear();
    }
    Memo1->clear();
    // A message still under way keeps its text until it is answered.
    if (!m_smsCall) {
        Memo2->clear();
    }
    Edit3->setText(QStringLiteral("0"));
    Edit5->setText(QStringLiteral("0.00"));
    for (UpDownEdit* edit : {Edit9, Edit10, Edit11, Edit12}) {
        edit->setText(QStringLiteral("1"));
    }
    QStringList units;
    // If the read fails, units stays empty and the unit box offers nothing.
    runAction([&] { units = unitNames(m_ctx.app.dm); });
    dw->clear();
    dw->addItems(units);
    for (QComboBox* box : {dw, kzt}) {
        // No index and an empty text mean no unit or state filter until one is picked.
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    Edit1->setFocus();
}

// The query runs on the read session inside ListFill and returns a closure holding the totals by
// value; the totals fields are written only when that closure is applied, not during the read.
void MemberRegisterScreen::fillRegister(
    const std::function<RegisterTotals(DbSession&, ReportRows&, const Progress&)>& query) {
    m_fill->start(m_ctx.app.dm, [this, query](ReportSessions dm, ReportRows& rows, const Progress& progress) {
        const RegisterTotals totals = query(dm.read, rows, progress);
        return [this, totals] {
            Edit3->setText(QString::number(totals.count));
            Edit4->setText(totals.balance.text());
            Edit5->setText(QString::number(totals.points));
        };
    });
}

void MemberRegisterScreen::hideEvent(QHideEvent* event) {
    // Closed, not minimised: nothing of the read goes on.
    if (!event->spontaneous()) {
        m_fill->stopAndClose();
    }
    ScreenDialog::hideEvent(event);
}

void MemberRegisterScreen::Button1Click() {
    // An empty number stays empty so it adds no card condition; a typed one is written back
    // padded, so the field shows the number actually queried.
    if (!Edit1->text().isEmpty()) {
        Edit1->setText(padCardNumber(Edit1->text()));
    }
    // The filter is captured by value, so editing the fields while the read goes on does not
    // change the running query.
    RegisterFilter filter;
    filter.number = Edit1->text();
    filter.name = Edit2->text();
    filter.unit = dw->currentText();
    filter.state = kzt->currentText();
    filter.phone = Edit8->text();
    fillRegister([filter](DbSession& dm, ReportRows& rows, const Progress& progress) {
        return queryRegister(dm, filter, rows, progress);
    });
}

// Each field is padded and written back, so month 3, day 5 to month 3, day 31 gives the texts
// "0305" and "0331"; UpDownEdit still steps from "03" as 3.
void MemberRegisterScreen::Button5Click() {
    for (UpDownEdit* edit : {Edit9, Edit10, Edit11, Edit12}) {
        edit->setText(padZeros(edit->text(), 2));
    }
    const QString from = Edit9->text() + Edit10->text();
    const QString to = Edit11->text() + Edit12->text();
    fillRegister([from, to](DbSession& dm, ReportRows& rows, const Progress& progress) {
        return queryBirthdays(dm, from, to, rows, progress);
    });
}

// No selection gives nullopt; otherwise the member is read from the shown cells, so the birthday
// comes as displayed text, not as stored.
std::optional<RegisterMember> MemberRegisterScreen::selectedMember() const {
    const int row = ListView1->selectedRow();
    if (row < 0) {
        return std::nullopt;
    }
    return RegisterMember{ListView1->cell(row, RegisterNumber), ListView1->cell(row, RegisterName),
                          ListView1->cell(row, RegisterUnit), ListView1->cell(row, RegisterAddress),
                          ListView1->cell(row, RegisterPhone),
                          ListView1->cell(row, RegisterBirthday)};
}

// Loads everything shown for the chosen member inside one action; a failing statement stops the
// remaining steps. Clearing the redemption inputs keeps an amount typed for the previous member
// from being applied to this one.
void MemberRegisterScreen::ListView1Click() {
    const std::optional<RegisterMember> member = selectedMember();
    if (!member) {
        return;
    }
    DbSession& dm = m_ctx.app.dm;
    runAction([&] {
        Edit6->setText(memberPoints(dm, member->number));
        Memo1->clear();
        Edit7->clear();
        ListView2->clearRows();
        for (const QStringList& row : redemptionHistory(dm, member->number)) {
            ListView2->addRow(row);
        }
        ListView3->clearRows();
        for (const QStringList& row : smsHistory(dm, member->number)) {
            ListView3->addRow(row);
        }
    });
}

// The edit screen is opened only when a row is selected.
void MemberRegisterScreen::Button6Click() {
    if (!selectedMember()) {
        say(QStringLiteral("请选择记录!"));
        return;
    }
    m_edit->showModal();
}

// Exports ListView1's whole table; the button is disabled while a read is running, so only a
// finished list is written.
void MemberRegisterScreen::Button2Click() {
    WorkbookLayout layout;
    layout.sheetName = QStringLiteral("智能卡信息表");
    exportList(m_ctx, this, *ListView1->table(), layout);
}

// Checks run in order: a selected member, then both the balance and the amount present, then a
// local balance check before anything is written. An empty Edit6 after a redemption refuses
// another one until the member is chosen again.
void MemberRegisterScreen::Button3Click() {
    const std::optional<RegisterMember> member = selectedMember();
    if (!member) {
        say(QStringLiteral("请选择会员"));
        return;
    }
    if (Edit7->text().isEmpty() || Edit6->text().isEmpty()) {
        say(QStringLiteral("输入有误"));
        return;
    }
    Redemption redemption;
    redemption.number = member->number;
    // The amount field accepts at most nine digits, so toLongLong always gets a number that fits.
    redemption.points = Edit7->text().toLongLong();
    redemption.remark = Memo1->toPlainText();
    redemption.operatorCode = m_ctx.app.session.czydm;
    redemption.now = m_ctx.app.clock.now();
    // Uses the balance shown when the member was selected: 120 shown and 150 asked gives 120 - 150
    // < 0, refused here; redeemPoints checks again against the stored balance.
    if (Edit6->text().toLongLong() - redemption.points < 0) {
        say(QStringLiteral("积分余额不足"));
        return;
    }
    Button3->setEnabled(false);
    RedemptionResult result;
    bool unconfirmed = false;
    const bool done = runAction([&] {
        // CommitOutcomeUnknown is caught only to set the flag and is thrown again, so runAction
        // still reports it and returns false.
        try {
            result = redeemPoints(m_ctx.app.dm, redemption);
        } catch (const CommitOutcomeUnknown&) {
            unconfirmed = true;
            throw;
        }
    });
    // The button is enabled again on every path after the call, including failure.
    Button3->setEnabled(true);
    if (!done) {
        if (unconfirmed) {
            // It may be recorded: as after a redemption, selecting the member
            // again shows the balance before another one.
            Edit6->clear();
            Edit7->clear();
        }
        return;
    }
    switch (result.outcome) {
        case RedemptionOutcome::NotEnoughPoints:
            // Points were spent on another workstation since the member was selected.
            say(QStringLiteral("积分余额不足"));
            return;
        case RedemptionOutcome::CardGone:
            say(QStringLiteral("此卡未发行"));
            return;
        case RedemptionOutcome::Redeemed:
            break;
    }
    say(QStringLiteral("兑换完毕"));
    // Selecting the member again shows the new balance; until then a second
    // redemption is refused.
    Edit6->clear();
    Edit7->clear();
}

// Refuses a second send while one is under way, then checks the member, the text and the phone in
// that order before anything goes out.
void MemberRegisterScreen::Button4Click() {
    if (m_smsCall) {
        return;  // one message at a time
    }
    const std::optional<RegisterMember> member = selectedMember();
    if (!member) {
        say(QStringLiteral("请选择会员"));
        return;
    }
    if (Memo2->toPlainText().isEmpty()) {
        say(QStringLiteral("没有短信内容"));
        return;
    }
    if (member->phone.isEmpty()) {
        say(QStringLiteral("电话号码不能为空"));
        return;
    }
    // The message is captured by value for the reply handler, so later edits to the row or the
    // pane do not change what is logged.
    MemberSms sms{member->number, member->phone, Memo2->toPlainText(), m_ctx.app.session.czydm};
    // The text stays as sent until the gateway answers.
    Button4->setEnabled(false);
    Memo2->setReadOnly(true);
    // Settings are read again for each send, so a configuration change applies to the next
    // message.
    m_gateway->setSettings(SmsGatewaySettings::fromConfig(m_ctx.app.config));
    m_smsCall = m_gateway->start(
        memberSmsRequest(sms, m_ctx.app.session.dxzh, m_ctx.app.session.dxmm));
    // m_smsCall is cleared before handling the reply; being a QPointer, it also reads null once
    // the call object is gone.
    connect(m_smsCall, &SmsCall::finished, this, [this, sms](const SmsReply& reply) {
        m_smsCall = nullptr;
        smsAnswered(sms, reply);
    });
}

// While any long work runs, the reply is re-queued every 100 ms with its values captured, and the
// pane stays locked until then.
void MemberRegisterScreen::smsAnswered(const MemberSms& sms, const SmsReply& reply) {
    // The answer may come while another screen's long work reads over the session's
    // one connection (a report behind its progress window): the message is logged,
    // and the operator told, once that work is over.
    if (WorkProgress::anyRunning()) {
        QTimer::singleShot(100, this, [this, sms, reply] { smsAnswered(sms, reply); });
        return;
    }
    Button4->setEnabled(true);
    Memo2->setReadOnly(false);
    // A failed call shows the gateway's error and keeps the text; a reply that is not accepted, or
    // an accepted one, clears it.
    if (!reply.ok()) {
        // Not sent: the text stays for another try.
        m_ctx.say(this, reply.errorText, kApplicationTitle, MessageIcon::Error);
        return;
    }
    if (!memberSmsAccepted(reply.result)) {
        say(QStringLiteral("短信发送失败"));
    } else if (runAction([&] { logMemberSms(m_ctx.app.dm, sms, m_ctx.app.clock.now()); })) {
        say(QStringLiteral("短信发送成功"));
    }
    Memo2->clear();
}

}  // namespace velstra
