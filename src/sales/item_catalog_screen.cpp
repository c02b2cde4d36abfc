/*
 * Lets the operator view and edit the till's item catalog: a list of every item above code, name,
 * price and remark fields, with add and delete buttons. Choosing a row copies its cells into the
 * fields. Add checks the code and the price, pads the code and calls addItem. Delete pads the code
 * and calls deleteItem. After either one succeeds the fields are cleared and the list is reloaded
 * from the database. Refusals go through refuse, which keeps the price and the remark.
 */
#include "sales/item_catalog_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "sales/item_catalog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

ItemCatalogScreen::ItemCatalogScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_xfxmxxb"));
    setWindowTitle(QStringLiteral("消费项目信息表"));

    ListView1 = new ReportList(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("消费项目信息表"));
    // The first column is a narrow blank one; each row adds an empty cell for it, so code, name,
    // price and remark sit at cells 1 to 4, as ListView1Click reads them.
    ListView1->setColumns({QString(), QStringLiteral("编号"), QStringLiteral("名称"),
                           QStringLiteral("单价"), QStringLiteral("备注")},
                          {10, 60, 100, 80, 300});
    ListView1->setMinimumSize(580, 280);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    makeDigitsOnly(Edit1, 4);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    dj = new MoneyEdit(this);
    dj->setObjectName(QStringLiteral("dj"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab leaves the remark instead of inserting a tab, so the tab order can reach Button1.
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(60);

    auto* fields = new QGridLayout;
    auto addField = [&](const QString& caption, QWidget* field, int row, int column, int span = 1) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        // A multi-line field's caption stands at its first line.
        fields->addWidget(label, row, column, span > 1 ? Qt::AlignTop : Qt::Alignment());
        fields->addWidget(field, row, column + 1, 1, span);
    };
    addField(QStringLiteral("编号"), Edit1, 0, 0);
    addField(QStringLiteral("名称"), Edit2, 0, 2);
    addField(QStringLiteral("单价"), dj, 1, 0);
    addField(QStringLiteral("备注"), Memo1, 2, 0, 3);
    fields->setColumnStretch(3, 1);

    Button1 = makeButton(QStringLiteral("增加"), "Button1", this);
    Button2 = makeButton(QStringLiteral("删除"), "Button2", this);
    setMainButton(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(fields);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Button1, &QPushButton::clicked, this, &ItemCatalogScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &ItemCatalogScreen::Button2Click);
    connect(ListView1, &ReportList::rowChosen, this, &ItemCatalogScreen::ListView1Click);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, dj);
    setTabOrder(dj, Memo1);
    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button2);
    setFixedSize(sizeHint());
}

// Each showing starts with empty fields and a list read afresh from the database.
void ItemCatalogScreen::FormShow() {
    clearFields();
    reloadList();
}

void ItemCatalogScreen::clearFields() {
    Edit1->clear();
    Edit2->clear();
    Memo1->clear();
    dj->setAmount(Money());
}

void ItemCatalogScreen::refuse(const QString& message) {
    say(message);
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
}

void ItemCatalogScreen::reloadList() {
    ListView1->clearRows();
    QList<CatalogItem> items;
    // If loading fails, items is never assigned, so the list shows no rows rather than some of
    // them.
    runAction([&] { items = loadCatalog(m_ctx.app.dm); });
    for (const CatalogItem& item : items) {
        ListView1->addRow({QString(), item.code, item.name, item.price.text(), item.remark});
    }
}

void ItemCatalogScreen::ListView1Click() {
    const int row = ListView1->selectedRow();
    if (row < 0) {
        return;
    }
    Edit1->setText(ListView1->cell(row, 1));
    Edit2->setText(ListView1->cell(row, 2));
    Memo1->setPlainText(ListView1->cell(row, 4));
    // The price is parsed back from its displayed text, the same text that item.price.text()
    // produced.
    dj->setAmount(moneyFromText(ListView1->cell(row, 3)));
}

void ItemCatalogScreen::Button1Click() {
    // The code is checked before the price, so an empty code is reported first.
    if (Edit1->text().isEmpty()) {
        say(QStringLiteral("编号不能为空"));
        Edit1->setFocus();
        return;
    }
    // amountOrSay shows its own message when the price cannot be read, so the handler only has to
    // return.
    const std::optional<Money> price = dj->amountOrSay([this](const QString& text) { say(text); });
    if (!price) {
        return;
    }
    // The padded code is shown in the field and stored. A changed price is made by deleting the
    // item and adding it again.
    Edit1->setText(padCode(Edit1->text()));
    const CatalogItem item{Edit1->text(), Edit2->text(), *price, Memo1->toPlainText()};
    ItemAdd result = ItemAdd::Added;
    if (!runAction([&] { result = addItem(m_ctx.app.dm, item); })) {
        return;
    }
    // The fields are kept, so only the code has to be retyped.
    if (result == ItemAdd::Reserved) {
        say(QStringLiteral("9999为自助消费专用编号!"));
        Edit1->setFocus();
        return;
    }
    if (result == ItemAdd::Duplicate) {
        refuse(QStringLiteral("有重复的消费项目"));
        return;
    }
    clearFields();
    reloadList();
}

void ItemCatalogScreen::Button2Click() {
    // Deletion goes by code alone; the name, price and remark in the fields play no part.
    Edit1->setText(padCode(Edit1->text()));
    const QString code = Edit1->text();
    ItemDelete result = ItemDelete::Deleted;
    if (!runAction([&] { result = deleteItem(m_ctx.app.dm, code); })) {
        return;
    }
    if (result == ItemDelete::Missing) {
        refuse(QStringLiteral("没有该消费项目"));
        return;
    }
    clearFields();
    reloadList();
}

}  // namespace velstra
