/*
 * Runs the till: a catalog table, a basket list kept row for row in step with a TillBasket, and a
 * card panel filled from the card last looked up. Catalog rows become basket lines. The quantity
 * and discount buttons edit the selected line through changeSelectedLine, and each change rewrites
 * that row, the total and the points preview from the basket's own texts. The card and cash
 * buttons hand saleText() to the settlement flows and reset the till only after a recorded sale.
 */
#include "sales/till_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "sales/payment_password_check_screen.h"
#include "sales/card_settlement_ui.h"
#include "sales/cash_sale_screen.h"
#include "sales/item_catalog.h"
#include "sales/self_service_amount_screen.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velstra {

// The item catalog as the till lists it: code, name, price text, remark.
class CatalogListModel : public QAbstractTableModel {
public:
    // One catalog entry held only as display text; after setItems the till never reads the
    // CatalogItem again.
    struct Row {
        QString code;
        QString name;
        QString price;  // float-to-text of the stored price; the basket takes this text
        QString remark;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row inside a model reset, so an attached view drops its selection and rereads
    // all rows; an empty list leaves the model empty.
    void setItems(const QList<CatalogItem>& items) {
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(items.size());
        for (const CatalogItem& item : items) {
            m_rows.append({item.code, item.name, item.price.text(), item.remark});
        }
        endResetModel();
    }
    void clear() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    const Row& row(int r) const { return m_rows.at(r); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // Five columns, with column 0 a blank lead column that data() and headerData() leave
        // empty, so the code sits in column 1.
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only display text is served; any other role falls back to the view's defaults.
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const Row& r = m_rows.at(index.row());
        switch (index.column()) {
            case 1:
                return r.code;
            case 2:
                return r.name;
            case 3:
                return r.price;
            case 4:
                return r.remark;
            default:
                return QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return QAbstractTableModel::headerData(section, orientation, role);
        }
        static const QStringList captions = {QString(), QStringLiteral("编号"),
                                             QStringLiteral("名称"), QStringLiteral("单价"),
                                             QStringLiteral("备注")};
        return captions.value(section);
    }

private:
    QList<Row> m_rows;
};

// The position starts at the minimum, so until setPosition is called the control reads its lowest
// value.
UpDownControl::UpDownControl(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_position(minimum) {
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("增加"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("减少"));
    for (QToolButton* b : {m_up, m_down}) {
        b->setFixedSize(18, 12);
        // NoFocus keeps a click on an arrow from taking focus from the field beside it;
        // auto-repeat makes a held arrow emit clicked again and again, one step each time.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &UpDownControl::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDownControl::stepDown);
}

void UpDownControl::setPosition(int position) {
    // Requests are clamped, and nothing is emitted when the clamped value equals the current one:
    // with range 1 to 10 and position 10, stepUp asks for 11, clamps to 10 and stays silent.
    position = std::clamp(position, m_minimum, m_maximum);
    if (position == m_position) {
        return;
    }
    m_position = position;
    emit positionChanged(m_position);
}

namespace {

QLineEdit* readOnlyField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void makeBold(QWidget* widget, int pointSizeIncrease = 0) {
    QFont font = widget->font();
    font.setBold(true);
    // Only fonts sized in points are enlarged; a font set in pixels reports a point size of -1 and
    // keeps its size, though it is still made bold.
    if (pointSizeIncrease > 0 && font.pointSize() > 0) {
        font.setPointSize(font.pointSize() + pointSizeIncrease);
    }
    widget->setFont(font);
}

// The discount step shown when the till opens and after a card sale; it lies inside UpDown1's
// range of 1 to 10.
constexpr int kDefaultDiscountStep = 5;

}  // namespace

TillScreen::TillScreen(ScreenContext& ctx, QWidget* parent)
    : ScreenDialog(ctx, parent), m_basket(ctx.app.session) {
    setObjectName(QStringLiteral("TForm_skxf"));
    setWindowTitle(QStringLiteral("营业收款"));

    // Panel 消费信息: serial, basket, total, discount step and the sale's buttons.
    auto* salePanel = new QGroupBox(QStringLiteral("消费信息"), this);
    Edit1 = readOnlyField("Edit1", salePanel);
    ListView1 = new ReportList(salePanel);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("消费信息"));
    // Seven columns with a blank first column; refreshLine writes quantity, discount and
    // discounted price into columns 4 to 6, so these positions must match it and addBasketLine.
    ListView1->setColumns(
        {QString(), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价"),
         QStringLiteral("数量"), QStringLiteral("折扣"), QStringLiteral("折后单价")},
        {5, 50, 80, 60, 45, 50, 100});
    ListView1->setMinimumWidth(300);
    Edit2 = readOnlyField("Edit2", salePanel);
    makeBold(Edit2, 8);
    setTextColour(Edit2, QPalette::Text, QColor(0x80, 0x00, 0x80));
    Edit9 = readOnlyField("Edit9", salePanel);
    Edit9->setFixedWidth(40);
    // The discount step runs from 1 to 10; Edit9 only mirrors it, through positionChanged and
    // UpDown1Click.
    UpDown1 = new UpDownControl(1, 10, salePanel);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setAccessibleName(QStringLiteral("折扣步长"));

    Button7 = makeButton(QStringLiteral("折扣+"), "Button7", salePanel);
    Button8 = makeButton(QStringLiteral("折扣-"), "Button8", salePanel);
    Button4 = makeButton(QStringLiteral("数量+"), "Button4", salePanel);
    Button5 = makeButton(QStringLiteral("数量-"), "Button5", salePanel);
    Button1 = makeButton(QStringLiteral("单个删除"), "Button1", salePanel);
    Button2 = makeButton(QStringLiteral("全部删除"), "Button2", salePanel);
    Button9 = makeButton(QStringLiteral("自助项目"), "Button9", salePanel);
    Button6 = makeButton(QStringLiteral("取消"), "Button6", salePanel);
    Button10 = makeButton(QStringLiteral("现金结算"), "Button10", salePanel);
    Button3 = makeButton(QStringLiteral("储值卡结算"), "Button3", salePanel);
    setTextColour(Button10, QPalette::ButtonText, QColor(0x00, 0x80, 0x00));
    setTextColour(Button3, QPalette::ButtonText, QColor(0x00, 0xC0, 0x00));
    makeBold(Button10);
    makeBold(Button3);

    auto* serialRow = new QHBoxLayout;
    auto* serialLabel = new QLabel(QStringLiteral("流水号"), salePanel);
    setCaption(serialLabel, Edit1);
    serialRow->addWidget(serialLabel);
    serialRow->addWidget(Edit1, 1);

    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel(QStringLiteral("消费小计"), salePanel);
    setCaption(totalLabel, Edit2);
    auto* stepLabel = new QLabel(QStringLiteral("折扣步长"), salePanel);
    setCaption(stepLabel, Edit9);
    totalRow->addWidget(totalLabel);
    totalRow->addWidget(Edit2, 1);
    totalRow->addSpacing(12);
    totalRow->addWidget(stepLabel);
    totalRow->addWidget(Edit9);
    totalRow->addWidget(UpDown1);

    auto* buttons = new QGridLayout;
    // Two rows of five buttons; both lists must stay the same length, since column i takes the
    // i-th button of each.
    const QList<QPushButton*> firstRow = {Button7, Button8, Button4, Button5, Button1};
    const QList<QPushButton*> secondRow = {Button2, Button9, Button6, Button10, Button3};
    for (int i = 0; i < firstRow.size(); ++i) {
        buttons->addWidget(firstRow.at(i), 0, i);
        buttons->addWidget(secondRow.at(i), 1, i);
    }

    auto* saleLayout = new QVBoxLayout(salePanel);
    saleLayout->addLayout(serialRow);
    saleLayout->addWidget(ListView1, 1);
    saleLayout->addLayout(totalRow);
    saleLayout->addLayout(buttons);

    // Panel 消费项目: the catalog.
    auto* itemPanel = new QGroupBox(QStringLiteral("消费项目"), this);
    m_catalog = new CatalogListModel(this);
    ListView2 = new QTableView(itemPanel);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setAccessibleName(QStringLiteral("消费项目"));
    ListView2->setModel(m_catalog);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView2->setShowGrid(true);
    ListView2->setWordWrap(false);
    ListView2->verticalHeader()->setVisible(false);
    ListView2->horizontalHeader()->setHighlightSections(false);
    ListView2->horizontalHeader()->setStretchLastSection(true);
    // The catalog uses a font four points larger, and the fixed row height follows that font plus
    // 8 pixels so the rows do not clip the text.
    QFont large = ListView2->font();
    if (large.pointSize() > 0) {
        large.setPointSize(large.pointSize() + 4);
    }
    ListView2->setFont(large);
    ListView2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView2->verticalHeader()->setDefaultSectionSize(QFontMetrics(large).height() + 8);
    const QList<int> itemWidths = {10, 60, 100, 80, 80};
    for (int c = 0; c < itemWidths.size(); ++c) {
        ListView2->setColumnWidth(c, itemWidths.at(c));
    }
    ListView2->setMinimumWidth(260);
    auto* itemLayout = new QVBoxLayout(itemPanel);
    itemLayout->addWidget(ListView2);

    // Panel 卡信息: the card looked up.
    auto* cardPanel = new QGroupBox(QStringLiteral("卡信息"), this);
    Edit3 = new QLineEdit(cardPanel);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    makeDigitsOnly(Edit3, 11);
    Edit4 = readOnlyField("Edit4", cardPanel);
    Edit5 = readOnlyField("Edit5", cardPanel);
    Edit6 = readOnlyField("Edit6", cardPanel);
    Edit7 = readOnlyField("Edit7", cardPanel);
    Edit8 = readOnlyField("Edit8", cardPanel);
    makeBold(Edit8);
    setTextColour(Edit8, QPalette::Text, Qt::red);
    Edit10 = readOnlyField("Edit10", cardPanel);
    Edit11 = new QLineEdit(cardPanel);
    Edit11->setObjectName(QStringLiteral("Edit11"));
    // Nine digits at most, so that the gift points always read as a whole number.
    makeDigitsOnly(Edit11, 9);
    Edit12 = readOnlyField("Edit12", cardPanel);
    Label13 = new QLabel(cardPanel);
    Label13->setObjectName(QStringLiteral("Label13"));
    setTextColour(Label13, QPalette::WindowText, Qt::red);

    auto* cardLayout = new QGridLayout(cardPanel);
    // Caption and field pairs are laid out one per row in this order; the birthday label takes the
    // row after the last field, and the row below it takes the spare height, which keeps the
    // fields at the top.
    const QList<QPair<QString, QLineEdit*>> cardFields = {
        {QStringLiteral("卡号"), Edit3},      {QStringLiteral("姓名"), Edit4},
        {QStringLiteral("单位"), Edit5},      {QStringLiteral("地址"), Edit6},
        {QStringLiteral("电话"), Edit7},      {QStringLiteral("卡金额"), Edit8},
        {QStringLiteral("本次积分"), Edit10}, {QStringLiteral("赠送积分"), Edit11},
        {QStringLiteral("积分余额"), Edit12},
    };
    for (int i = 0; i < cardFields.size(); ++i) {
        auto* label = new QLabel(cardFields.at(i).first, cardPanel);
        setCaption(label, cardFields.at(i).second);
        cardLayout->addWidget(label, i, 0);
        cardLayout->addWidget(cardFields.at(i).second, i, 1);
    }
    cardLayout->addWidget(Label13, static_cast<int>(cardFields.size()), 0, 1, 2);
    cardLayout->setRowStretch(static_cast<int>(cardFields.size()) + 1, 1);
    cardPanel->setMinimumWidth(200);

    auto* layout = new QHBoxLayout(this);
    // The three panels share the width in the ratio 3 to 4 to 2: catalog, sale, card.
    layout->addWidget(itemPanel, 3);
    layout->addWidget(salePanel, 4);
    layout->addWidget(cardPanel, 2);

    // These dialogs are made once with the screen as parent and reused for every sale; the cash
    // dialog is made later, on first use, by cashDialog().
    m_selfService = new SelfServiceAmountDialog(ctx, this);
    m_gateway = new SmsGateway({}, this);
    m_passwordCheck = new PaymentPasswordCheckDialog(ctx, this);

    connect(Edit3, &QLineEdit::returnPressed, this, &TillScreen::Edit3KeyPress);
    ownsEnter(Edit3);
    setCardNumberFields({Edit3});
    connect(ListView2, &QAbstractItemView::doubleClicked, this, &TillScreen::ListView2DblClick);
    connect(UpDown1, &UpDownControl::positionChanged, this, &TillScreen::UpDown1Click);
    connect(Button1, &QPushButton::clicked, this, &TillScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TillScreen::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TillScreen::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TillScreen::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TillScreen::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TillScreen::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TillScreen::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TillScreen::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TillScreen::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TillScreen::Button10Click);
    // The arrow keys in the step field move the up/down control; Enter on a
    // catalog row adds it as a double-click does.
    Edit9->installEventFilter(this);
    ListView2->installEventFilter(this);

    setTabOrder(Edit3, Edit11);
    setTabOrder(Edit11, ListView2);
    setTabOrder(ListView2, ListView1);
    resize(1180, 640);
}

TillScreen::~TillScreen() = default;

bool TillScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Edit9 is read-only, so the arrow keys are its keyboard way to change the step; the event
        // is consumed so the field does not handle it too.
        if (watched == Edit9 && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            key == Qt::Key_Up ? UpDown1->stepUp() : UpDown1->stepDown();
            return true;
        }
        // Enter on the catalog adds the selected row, as a double-click does; consuming it keeps
        // the view from also acting on the key.
        if (watched == ListView2 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            ListView2DblClick();
            return true;
        }
    }
    return ScreenDialog::eventFilter(watched, event);
}

// Each showing empties the sale and card panel, puts the step back at 5, rereads the catalog and
// makes a new serial, so nothing of an earlier sale carries over.
void TillScreen::FormShow() {
    clearSale();
    Edit1->clear();
    resetDiscountStep();
    reloadCatalog();
    newSerialNumber();
}

void TillScreen::resetDiscountStep() {
    UpDown1->setPosition(kDefaultDiscountStep);
    // Edit9 is also written directly, so it shows 5 even when setPosition emits nothing because
    // the control already stands at 5.
    Edit9->setText(QString::number(kDefaultDiscountStep));
}

void TillScreen::clearCardPanel() {
    // With the card forgotten, shownCard() returns nothing until the next lookup, so no settlement
    // can pick up the previous member.
    m_card.reset();
    for (QLineEdit* edit : {Edit3, Edit4, Edit5, Edit6, Edit7}) {
        edit->clear();
    }
    // The money and points fields are reset to zero texts rather than emptied, so saleText() still
    // reads numbers from them.
    Edit8->setText(QStringLiteral("0.00"));
    Edit10->setText(QStringLiteral("0"));
    Edit11->setText(QStringLiteral("0"));
    Edit12->setText(QStringLiteral("0"));
    Label13->clear();
}

void TillScreen::clearSale() {
    // The unconfirmed serial belongs to this basket; once the basket is emptied, the next card
    // press must not look that sale up.
    m_unconfirmedSerial.clear();
    m_unconfirmedAt = QDateTime();
    m_basket.reset();
    ListView1->clearRows();
    Edit2->setText(m_basket.total());
    clearCardPanel();
    Edit3->setFocus();
}

void TillScreen::reloadCatalog() {
    m_catalog->clear();
    QList<CatalogItem> items;
    // The list is cleared before loading, so when runAction reports failure the catalog stays
    // empty instead of showing the old items.
    if (runAction([&] { items = loadCatalog(m_ctx.app.dm); })) {
        m_catalog->setItems(items);
    }
}

void TillScreen::newSerialNumber() {
    Edit1->setText(MakeLiushh(m_ctx.app.clock.now()));
}

QString TillScreen::serialNumber() const {
    return Edit1->text();
}
QString TillScreen::cardNumberField() const {
    return Edit3->text();
}
QString TillScreen::phoneNumber() const {
    return Edit7->text();
}

std::optional<CardRecord> TillScreen::shownCard() const {
    // A card counts only while Edit3 still holds its number: after card 00001234 is shown, editing
    // the field makes this return nothing, even though the panel still shows the old details.
    if (m_card && m_card->number == Edit3->text()) {
        return m_card;
    }
    return std::nullopt;
}

TillSaleText TillScreen::saleText() const {
    // Everything is read from the widgets as displayed text except the basket lines, which come
    // from the basket; Edit11's gift points are whatever the operator typed.
    TillSaleText sale;
    sale.serialNumber = Edit1->text();
    sale.total = Edit2->text();
    sale.basket = m_basket.lines();
    sale.cardNumber = Edit3->text();
    sale.memberName = Edit4->text();
    sale.cardBalance = Edit8->text();
    sale.earnedPoints = Edit10->text();
    sale.giftPoints = Edit11->text();
    sale.pointsBalance = Edit12->text();
    return sale;
}

void TillScreen::Edit3KeyPress() {
    // The padded number is written back first, so the lookup and the later shownCard() comparison
    // both use the padded form.
    Edit3->setText(padCardNumber(Edit3->text()));
    CardRecord card;
    // The result starts as NotIssued, but when runAction reports failure the method returns before
    // reading it, so no message is shown and the field keeps its text.
    TillCardLookup result = TillCardLookup::NotIssued;
    if (!runAction([&] { result = lookupTillCard(m_ctx.app.dm, Edit3->text(), &card); })) {
        return;
    }
    if (result == TillCardLookup::NotIssued) {
        say(QStringLiteral("此卡未发行"));
        // Both refusals empty the card field and leave the card panel and basket untouched.
        refuseCard();
        return;
    }
    if (result == TillCardLookup::Lost) {
        say(QStringLiteral("挂失卡不能消费"));
        refuseCard();
        return;
    }
    // When the session setting kmmsn is on, this method does not fill the panel itself.
    if (isOn(m_ctx.app.session.kmmsn)) {
        // The dialog shows the card itself once the password is right.
        m_passwordCheck->showModal();
        return;
    }
    showCard(card);
}

void TillScreen::showCard(const CardRecord& card) {
    // Only the stored copy drops the payment password; the panel is filled from the argument, and
    // Edit3 is left as typed, which shownCard() then compares with card.number.
    m_card = card;
    // The till has no use for the payment password once the card is shown.
    m_card->paymentPassword.clear();
    Edit4->setText(card.name);
    Edit5->setText(card.unit);
    Edit6->setText(card.address);
    Edit7->setText(card.phone);
    Edit8->setText(card.balance.text());
    Edit12->setText(card.points);
    Label13->setText(birthdayNotice(card.birthday));
}

void TillScreen::refuseCard() {
    Edit3->clear();
    Edit3->setFocus();
}

int TillScreen::selectedLine() const {
    return ListView1->selectedRow();
}

int TillScreen::discountStep() const {
    return static_cast<int>(tillInteger(Edit9->text()));
}

void TillScreen::refreshTotal() {
    Edit2->setText(m_basket.total());
    Edit10->setText(m_basket.earnedPoints());
}

void TillScreen::refreshLine(int row) {
    // row must be a valid basket line; the same index addresses the list row, and this holds
    // because the basket and list are only ever changed together.
    const BasketLineText& line = m_basket.lines().at(row);
    ListView1->item(row, 4)->setText(line.quantity);
    ListView1->item(row, 5)->setText(line.discount);
    ListView1->item(row, 6)->setText(line.discountedPrice);
    refreshTotal();
}

void TillScreen::dropBasketSelection() {
    ListView1->clearSelection();
    // Drops both the selection and the current item after a row is removed, leaving no line picked
    // for the next button press.
    ListView1->setCurrentItem(nullptr);
}

void TillScreen::addBasketLine(const QString& code, const QString& name, const QString& priceText) {
    m_basket.addLine(code, name, priceText);
    // The row's texts are taken from the basket's last line after the add, so the list shows the
    // basket's formatting and not the catalog's raw price text.
    const BasketLineText& line = m_basket.lines().constLast();
    ListView1->addRow({QString(), line.code, line.name, line.unitPrice, line.quantity,
                       line.discount, line.discountedPrice});
    refreshTotal();
}

void TillScreen::ListView2DblClick() {
    // Selection is single and by row, so at most one row comes back; with none selected, nothing
    // is added.
    const QModelIndexList rows = ListView2->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const CatalogListModel::Row& item = m_catalog->row(rows.first().row());
    addBasketLine(item.code, item.name, item.price);
}

// The change reports whether the line changed, and only then are the row, total and points preview
// redrawn; the row is passed exactly as selectedLine() returns it.
void TillScreen::changeSelectedLine(const std::function<bool(int)>& change) {
    const int row = selectedLine();
    if (change(row)) {
        refreshLine(row);
    }
}

void TillScreen::Button4Click() {
    changeSelectedLine([this](int row) { return m_basket.quantityPlus(row); });
}

void TillScreen::Button5Click() {
    changeSelectedLine([this](int row) { return m_basket.quantityMinus(row); });
}

void TillScreen::Button7Click() {
    // Both discount buttons pass the basket the step shown in Edit9 at the moment of the press.
    changeSelectedLine([this](int row) { return m_basket.discountPlus(row, discountStep()); });
}

void TillScreen::Button8Click() {
    changeSelectedLine([this](int row) { return m_basket.discountMinus(row, discountStep()); });
}

void TillScreen::Button1Click() {
    const int row = selectedLine();
    // The list row at the same index is removed only when the basket removed its line, which keeps
    // the two aligned.
    if (m_basket.deleteLine(row)) {
        ListView1->removeRow(row);
        dropBasketSelection();
        refreshTotal();
    }
}

void TillScreen::Button2Click() {
    // Empties only the basket and its list; the card panel and serial stay.
    m_basket.deleteAll();
    ListView1->clearRows();
    refreshTotal();
}

void TillScreen::Button6Click() {
    clearSale();
}

void TillScreen::Button9Click() {
    m_selfService->showModal();
}

void TillScreen::Button3Click() {
    // The controls stay disabled for the whole of runCardSettlement and are enabled again whatever
    // its outcome.
    setSettlementControlsEnabled(false);
    // The gateway settings are read from the config on every press, so a change to them applies
    // from the next card sale.
    m_gateway->setSettings(SmsGatewaySettings::fromConfig(m_ctx.app.config));
    const std::optional<CardRecord> card = shownCard();
    // A card number is passed only while shownCard() still matches Edit3; otherwise an empty
    // number goes in.
    CardSale sale = cardSaleOf(saleText(), card ? card->number : QString(),
                               m_ctx.app.session.czydm, m_ctx.app.clock.now());
    sale.unconfirmedSerial = m_unconfirmedSerial;
    sale.unconfirmedAt = m_unconfirmedAt;
    const CardSettlement settlement =
        runCardSettlement(m_ctx, this, sale, saleNoticeSender(m_ctx, this, *m_gateway),
                          [this](Money difference) { return takeDifferenceInCash(difference); });
    // Only a sale in the books resets the till; an outcome that is neither recorded nor
    // Unconfirmed leaves the basket, card panel and any unconfirmed serial as they were.
    if (settlement.inBooks()) {
        resetAfterCardSale();
    } else if (settlement.outcome == CardSaleOutcome::Unconfirmed) {
        // The sale stays on the till; the next press looks it up first (by
        // its serial, when the answer that says it came back).
        m_unconfirmedSerial = settlement.serialNumber;
        m_unconfirmedAt = sale.now;
    }
    setSettlementControlsEnabled(true);
}

CashTenderDialog* TillScreen::cashDialog() {
    // Made on first use and kept, so one dialog serves both full cash sales and card differences.
    if (!m_cashDialog) {
        m_cashDialog = new CashTenderDialog(m_ctx, this);
    }
    return m_cashDialog;
}

std::optional<CashPayment> TillScreen::takeDifferenceInCash(Money difference) {
    // Any result other than Accepted means no cash was taken, and nothing is returned.
    cashDialog()->setCardDifference(difference);
    if (m_cashDialog->showModal() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_cashDialog->payment();
}

void TillScreen::Button10Click() {
    // The total handed over is Edit2's text, read through saleText(); the till resets only on
    // Accepted, so a closed dialog leaves the sale in place.
    cashDialog()->setSale(serialNumber(), m_basket.lines(), saleText().total);
    if (m_cashDialog->showModal() == QDialog::Accepted) {
        resetAfterCashSale();
    }
}

void TillScreen::UpDown1Click(int position) {
    Edit9->setText(QString::number(position));
}

void TillScreen::setSettlementControlsEnabled(bool enabled) {
    // Covers the card and cash buttons, the cancel button and the gift points field, so the sale
    // cannot be cancelled, paid again or have its points changed while a settlement runs.
    for (QWidget* w : std::initializer_list<QWidget*>{Button3, Button6, Button10, Edit11}) {
        w->setEnabled(enabled);
    }
}

void TillScreen::resetAfterCardSale() {
    // clearSale leaves the step alone, so the step is reset here before a fresh serial replaces
    // the settled one.
    clearSale();
    resetDiscountStep();
    newSerialNumber();
}

void TillScreen::resetAfterCashSale() {
    Button2Click();
    newSerialNumber();
}

}  // namespace velstra
