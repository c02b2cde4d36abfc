/*
 * Builds the operator administration dialog and drives the functions of admin/operators.h from its
 * buttons. The constructor turns the two box tables into check boxes and keeps each box with its
 * permission code in m_boxes. Clicking a list row fills code and name, sets the boxes from that
 * operator's stored permissions and remembers him in m_selected. The save button writes the
 * checked codes for m_selected only, so permissions are saved only after a row was chosen in the
 * current showing. The add and delete buttons act on the typed code and name and then reload the
 * list.
 */
#include "admin/operators_screen.h"

#include "core/helpers.h"
#include "admin/operators.h"
#include "core/permissions.h"
#include "ui/widgets_ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// One permission check box: its Qt object name, the permission code stored when it is checked, and
// its UTF-8 caption.
struct BoxEntry {
    const char* name;
    const char* code;
    const char* caption;
};

// Left column: card operations, then administration; right column: tables and reports.
const BoxEntry kLeftColumn[] = {
    {"CheckBox1", "0101", "发行新卡"},      {"CheckBox2", "0102", "卡充值"},
    {"CheckBox3", "0103", "卡补办"},        {"CheckBox4", "0104", "卡挂失"},
    {"CheckBox5", "0105", "卡解挂"},        {"CheckBox6", "0106", "营业收款"},
    {"CheckBox16", "0107", "卡密码修改"},   {"CheckBox18", "0108", "自由积分"},
    {"CheckBox13", "0301", "操作员管理"},   {"CheckBox14", "0302", "用户基本信息设置"},
    {"CheckBox15", "0304", "数据库初始化"},
};
const BoxEntry kRightColumn[] = {
    {"CheckBox7", "0201", "智能卡信息表"},      {"CheckBox8", "0202", "卡存款明细表"},
    {"CheckBox9", "0203", "卡消费信息表"},      {"CheckBox10", "0204", "单位信息表"},
    {"CheckBox11", "0205", "消费项目信息表"},   {"CheckBox12", "0206", "操作信息表"},
    {"CheckBox17", "0207", "卡消费信息流水表"}, {"CheckBox19", "0208", "积分明细表"},
    {"CheckBox20", "0209", "现金消费明细表"},   {"CheckBox21", "0210", "现金消费信息流水表"},
    {"CheckBox22", "0211", "营业汇总表"},
};

}  // namespace

OperatorsScreen::OperatorsScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_czygl"));
    setWindowTitle(QStringLiteral("操作员管理"));

    auto* listGroup = new QGroupBox(QStringLiteral("操作员列表"), this);
    ListView1 = new ReportList(listGroup);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(listGroup->title());
    // The first column stays blank (addRow fills it with an empty string), which puts the code in
    // column 1 and the name in column 2, where ListView1Click reads them.
    ListView1->setColumns({QString(), QStringLiteral("代码"), QStringLiteral("名称")}, {16, 60});
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(ListView1);

    auto* rightsGroup = new QGroupBox(QStringLiteral("操作员权限"), this);
    auto* rightsLayout = new QGridLayout(rightsGroup);
    rightsLayout->setHorizontalSpacing(24);
    // Generic so that it takes both arrays; boxes fill one grid column from the top down, and
    // m_boxes holds the left-column boxes before the right-column ones.
    auto addColumn = [&](const auto& entries, int column) {
        int row = 0;
        for (const BoxEntry& entry : entries) {
            auto* box = new QCheckBox(QString::fromUtf8(entry.caption), rightsGroup);
            box->setObjectName(QString::fromLatin1(entry.name));
            rightsLayout->addWidget(box, row++, column);
            m_boxes.append({box, QString::fromLatin1(entry.code)});
        }
    };
    addColumn(kLeftColumn, 0);
    addColumn(kRightColumn, 1);
    Button3 = makeButton(QStringLiteral("保存"), "Button3", rightsGroup);
    // Placed on the row after the last left-column box: with 11 entries in each column the save
    // button sits on row 11, below the right column.
    rightsLayout->addWidget(Button3, static_cast<int>(std::size(kLeftColumn)), 1, Qt::AlignRight);

    auto* editGroup = new QGroupBox(QStringLiteral("操作员管理"), this);
    Edit1 = new QLineEdit(editGroup);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    makeDigitsOnly(Edit1, 4);
    Edit2 = new QLineEdit(editGroup);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    auto* codeLabel = new QLabel(QStringLiteral("代码"), editGroup);
    setCaption(codeLabel, Edit1);
    auto* nameLabel = new QLabel(QStringLiteral("名称"), editGroup);
    setCaption(nameLabel, Edit2);
    Button1 = makeButton(QStringLiteral("增加"), "Button1", editGroup);
    Button2 = makeButton(QStringLiteral("删除"), "Button2", editGroup);
    setMainButton(Button1);
    auto* editLayout = new QGridLayout(editGroup);
    editLayout->addWidget(codeLabel, 0, 0);
    editLayout->addWidget(Edit1, 0, 1);
    editLayout->addWidget(nameLabel, 1, 0);
    editLayout->addWidget(Edit2, 1, 1);
    editLayout->addLayout(buttonRow({Button1, Button2}), 2, 0, 1, 2);

    auto* noteGroup = new QGroupBox(QStringLiteral("操作说明"), this);
    Label3 = new QLabel(noteGroup);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    auto* noteLayout = new QVBoxLayout(noteGroup);
    noteLayout->addWidget(Label3);

    auto* left = new QVBoxLayout;
    left->addWidget(listGroup, 1);
    left->addWidget(editGroup);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(rightsGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(noteGroup);

    connect(Button1, &QPushButton::clicked, this, &OperatorsScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &OperatorsScreen::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &OperatorsScreen::Button3Click);
    connect(ListView1, &ReportList::rowChosen, this, &OperatorsScreen::ListView1Click);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    fixSizeAtLeast(this, 600);
}

void OperatorsScreen::FormShow() {
    // The note names the password this installation gives new operators.
    Label3->setText(QStringLiteral("新增操作员的初始密码为") + m_ctx.app.initialOperatorPassword() +
                    QStringLiteral("，删除用户时只输操作员代码，单击用户修改权限。"));
    // The note may take another line: the screen grows to hold it.
    fixSizeAtLeast(this, 600);
    // Unchecked and deselected on every showing, so Save refuses until a row is clicked again
    // instead of saving boxes left over from an earlier showing.
    for (const PermissionBox& b : m_boxes) {
        b.box->setChecked(false);
    }
    m_selected.clear();
    clearFields();
    reloadList();
}

void OperatorsScreen::clearFields() {
    Edit1->clear();
    Edit2->clear();
}

void OperatorsScreen::refuse(const QString& message) {
    say(message);
    clearFields();
    Edit1->setFocus();
}

void OperatorsScreen::reloadList() {
    ListView1->clearRows();
    QList<OperatorListRow> rows;
    // The list is emptied before loading and rows is filled only inside the action, so the list
    // stays empty when the load does not complete.
    runAction([&] { rows = loadOperators(m_ctx.app.dm); });
    for (const OperatorListRow& row : rows) {
        ListView1->addRow({QString(), row.code, row.name});
    }
}

void OperatorsScreen::Button1Click() {
    if (Edit1->text().isEmpty()) {
        say(QStringLiteral("代码不能为空"));
        Edit1->setFocus();
        return;
    }
    // The padded code is written back to the field, so the duplicate check, the insert and what
    // the user sees all use the same text.
    Edit1->setText(padCode(Edit1->text()));
    OperatorAdd result = OperatorAdd::Added;
    const bool ok = runAction([&] {
        result = addOperator(m_ctx.app.dm, Edit1->text(), Edit2->text(),
                             m_ctx.app.initialOperatorPassword());
    });
    if (!ok) {
        return;
    }
    // A clash on code or name empties both fields through refuse; on success the fields are
    // cleared and the list is reloaded to show the new operator.
    if (result == OperatorAdd::Duplicate) {
        refuse(QStringLiteral("有重复操作员"));
        return;
    }
    clearFields();
    reloadList();
}

void OperatorsScreen::Button2Click() {
    // The code is padded and read back before the call, so the administrator check, the delete and
    // the comparison with m_selected all use the same padded text.
    Edit1->setText(padCode(Edit1->text()));
    const QString code = Edit1->text();
    OperatorDelete result = OperatorDelete::Deleted;
    if (!runAction([&] { result = deleteOperator(m_ctx.app.dm, code); })) {
        return;
    }
    // Unlike refuse, this keeps the typed code and name in the fields.
    if (result == OperatorDelete::Administrator) {
        say(QStringLiteral("系统管理员不能删除"));
        Edit1->setFocus();
        return;
    }
    if (result == OperatorDelete::Missing) {
        refuse(QStringLiteral("没有该操作员"));
        return;
    }
    // The boxes still show the deleted operator's rights: they must not be saved
    // for someone who later gets the same code.
    if (code == m_selected) {
        m_selected.clear();
    }
    clearFields();
    reloadList();
}

void OperatorsScreen::ListView1Click() {
    const int row = ListView1->selectedRow();
    if (row < 0) {
        return;
    }
    const QString code = ListView1->cell(row, 1);
    // Code and name are shown before the database read, so they change even when that read fails
    // and the boxes keep their previous state.
    Edit1->setText(code);
    Edit2->setText(ListView1->cell(row, 2));
    QSet<QString> granted;
    if (!runAction([&] { granted = grantedPermissions(m_ctx.app.dm, code); })) {
        // The boxes were not refreshed: they belong to nobody now.
        m_selected.clear();
        return;
    }
    m_selected = code;
    // Every box is set from the set, so a box whose code is not granted is unchecked instead of
    // keeping the previous operator's state.
    for (const PermissionBox& b : m_boxes) {
        b.box->setChecked(granted.contains(b.code));
    }
}

void OperatorsScreen::Button3Click() {
    if (m_selected.isEmpty()) {
        say(QStringLiteral("请先在操作员列表中选择操作员"));
        return;
    }
    QSet<QString> granted;
    // Collects the codes of the checked boxes; savePermissions replaces all of the operator's rows
    // with these, so an unchecked box removes that permission.
    for (const PermissionBox& b : m_boxes) {
        if (b.box->isChecked()) {
            granted.insert(b.code);
        }
    }
    PermissionSave result = PermissionSave::Saved;
    if (!runAction([&] { result = savePermissions(m_ctx.app.dm, m_selected, granted); })) {
        return;
    }
    // The operator was deleted after his row was chosen; the lookup failed before anything was
    // written for him.
    if (result == PermissionSave::OperatorMissing) {
        say(QStringLiteral("没有该操作员"));
        return;
    }
    say(m_selected + QStringLiteral("权限变更完毕"));
}

}  // namespace velstra
