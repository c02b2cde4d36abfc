/*
 * A dialog that lists every unit and adds or deletes one using the three fields beneath the list.
 * Clicking a row copies it into the fields, so Delete acts on whatever name Edit1 holds. After
 * each successful change the fields clear and the list reloads from the database. A refusal shows
 * a message, clears the fields and puts focus back on the name.
 */
#include "cards/units_screen.h"

#include "ui/widgets_ui.h"
#include "cards/units.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

UnitsScreen::UnitsScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_dwxxb"));
    setWindowTitle(QStringLiteral("单位信息表"));

    ListView1 = new ReportList(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("单位信息表"));
    // The first column is blank in every row. The widths given are for the first three columns;
    // the phone column gets none.
    ListView1->setColumns({QString(), QStringLiteral("单位名称"), QStringLiteral("单位地址"),
                           QStringLiteral("联系电话")},
                          {16, 160, 240});
    ListView1->setMinimumSize(560, 300);

    auto* fields = new QGridLayout;
    auto addField = [&](const QString& caption, const char* name, int row) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row, 1);
        return field;
    };
    Edit1 = addField(QStringLiteral("名称"), "Edit1", 0);
    Edit2 = addField(QStringLiteral("地址"), "Edit2", 1);
    Edit3 = addField(QStringLiteral("电话"), "Edit3", 2);

    Button1 = makeButton(QStringLiteral("新增"), "Button1", this);
    Button2 = makeButton(QStringLiteral("删除"), "Button2", this);
    setMainButton(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Button1, &QPushButton::clicked, this, &UnitsScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &UnitsScreen::Button2Click);
    connect(ListView1, &ReportList::rowChosen, this, &UnitsScreen::ListView1Click);
    // The size is fixed from the hint only after every widget and layout exists.
    setFixedSize(sizeHint());
}

void UnitsScreen::FormShow() {
    clearFields();
    reloadList();
}

void UnitsScreen::clearFields() {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

void UnitsScreen::refuse(const QString& message) {
    say(message);
    clearFields();
    Edit1->setFocus();
}

void UnitsScreen::reloadList() {
    ListView1->clearRows();
    QList<Unit> units;
    // The list was cleared first, so it stays empty when the load fails.
    runAction([&] { units = loadUnits(m_ctx.app.dm); });
    for (const Unit& u : units) {
        ListView1->addRow({QString(), u.name, u.address, u.phone});
    }
}

void UnitsScreen::ListView1Click() {
    const int row = ListView1->selectedRow();
    if (row < 0) {
        return;
    }
    // Cells 1 to 3 hold name, address and phone, because column 0 is the blank one.
    Edit1->setText(ListView1->cell(row, 1));
    Edit2->setText(ListView1->cell(row, 2));
    Edit3->setText(ListView1->cell(row, 3));
}

void UnitsScreen::Button1Click() {
    // Only the name is required; the address and phone may be empty.
    if (Edit1->text().isEmpty()) {
        say(QStringLiteral("单位名称不能为空"));
        clearFields();
        return;
    }
    UnitAdd result = UnitAdd::Added;
    const Unit unit{Edit1->text(), Edit2->text(), Edit3->text()};
    if (!runAction([&] { result = addUnit(m_ctx.app.dm, unit); })) {
        return;
    }
    if (result == UnitAdd::Duplicate) {
        refuse(QStringLiteral("有重复单位名称"));
        return;
    }
    clearFields();
    reloadList();
}

void UnitsScreen::Button2Click() {
    UnitDelete result = UnitDelete::Deleted;
    // Deletes by the name in Edit1, whether it was typed or copied from a clicked row.
    const QString name = Edit1->text();
    if (!runAction([&] { result = deleteUnit(m_ctx.app.dm, name); })) {
        return;
    }
    if (result == UnitDelete::Missing) {
        refuse(QStringLiteral("没有该单位"));
        return;
    }
    // The list is reloaded from the database rather than edited in place.
    clearFields();
    reloadList();
}

}  // namespace velstra
