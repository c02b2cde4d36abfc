/*
 * Builds the main window: the menus, a ten-panel status bar refreshed every second, and lazily
 * created screens. addEntry ties each menu action to a name in m_entries and to openScreen.
 * registerScreens fills m_factories, and screen() turns a factory into one dialog cached in
 * m_screens for the rest of the run. FormShow is meant to run after login: it sets the caption,
 * gates the entries through applyPermissions and fills the status bar at once. Closing goes
 * through leave(), which records the logout and calls the leave handler once.
 */
#include "app/main_window_screen.h"

#include "app/help_window_screen.h"
#include "core/helpers.h"
#include "core/login.h"
#include "core/permissions.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

namespace velstra {

namespace {
const QString kMainCaption = QStringLiteral("Velstra会员营销管理系统(网络版)V20150814_6.0.0.6");
}

MainWindow::MainWindow(ScreenContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("TForm_main"));
    setWindowTitle(kMainCaption);
    auto* desk = new QLabel(this);
    desk->setObjectName(QStringLiteral("desk"));
    desk->setAlignment(Qt::AlignCenter);
    desk->setText(QStringLiteral("<div style='color:#1f4e8c;font-size:28px;font-weight:bold'>") +
                  kApplicationTitle + QStringLiteral("</div>"));
    desk->setStyleSheet(QStringLiteral("background:#eef3f9"));
    setCentralWidget(desk);
    buildMenus();
    buildStatusBar();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    Timer1->start();
    // This only fills m_factories, so it must follow buildMenus for registeredEntries to find the
    // menu entries.
    registerScreens(*this);
    // F1 opens the manual: here at the main window's page, in a screen at its own.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    // This shortcut belongs to the main window. Each screen gets its own shortcut in screen(),
    // which opens its entry's section.
    connect(help, &QShortcut::activated, this, [this] { openHelp(this, QStringLiteral("main")); });
}

// The ASCII name becomes both the action's object name and its key in m_entries. applyPermissions
// and entry() look actions up by that key. An entry with no registered factory opens nothing,
// because screen() returns nullptr.
QAction* MainWindow::addEntry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    const QString entryName = QString::fromLatin1(name);
    action->setObjectName(entryName);
    m_entries.insert(entryName, action);
    // entryName is captured by value, so the lambda stays valid after this call returns.
    connect(action, &QAction::triggered, this, [this, entryName] { openScreen(entryName); });
    return action;
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* card = bar->addMenu(QStringLiteral("卡操作"));
    card->setObjectName(QStringLiteral("N1"));
    addEntry(card, "N1_1", QStringLiteral("发行新卡"));
    addEntry(card, "N1_2", QStringLiteral("卡充值"));
    addEntry(card, "N1_3", QStringLiteral("卡补办"));
    addEntry(card, "N1_4", QStringLiteral("卡挂失"));
    addEntry(card, "N1_5", QStringLiteral("卡解挂"));
    addEntry(card, "N1_7", QStringLiteral("卡密码修改"));
    addEntry(card, "N1_8", QStringLiteral("自由积分"));

    QMenu* data = bar->addMenu(QStringLiteral("数据管理"));
    data->setObjectName(QStringLiteral("N2"));
    addEntry(data, "N2_1", QStringLiteral("智能卡信息表"));
    addEntry(data, "N2_2", QStringLiteral("卡存款明细表"));
    addEntry(data, "N2_4", QStringLiteral("单位信息表"));
    addEntry(data, "N2_5", QStringLiteral("消费项目信息表"));
    data->addSeparator();
    addEntry(data, "N2_3", QStringLiteral("卡消费明细表"));
    addEntry(data, "N2_7", QStringLiteral("卡消费信息流水表"));
    data->addSeparator();
    addEntry(data, "N2_9", QStringLiteral("现金消费明细表"));
    addEntry(data, "N2_10", QStringLiteral("现金消费信息流水表"));
    data->addSeparator();
    addEntry(data, "N2_11", QStringLiteral("营业汇总表"));
    addEntry(data, "N2_8", QStringLiteral("积分明细表"));
    addEntry(data, "N2_6", QStringLiteral("操作信息表"));

    QMenu* daily = bar->addMenu(QStringLiteral("日常管理"));
    daily->setObjectName(QStringLiteral("N4"));
    // The entry keeps its own name N1_6 although it sits in the N4 menu. Permissions and the
    // manual find it by that name.
    addEntry(daily, "N1_6", QStringLiteral("营业收款"));

    QMenu* system = bar->addMenu(QStringLiteral("系统设置"));
    system->setObjectName(QStringLiteral("N3"));
    addEntry(system, "N3_1", QStringLiteral("操作员管理"));
    addEntry(system, "N3_2", QStringLiteral("用户基本信息设置"));
    addEntry(system, "N3_3", QStringLiteral("口令修改"));
    addEntry(system, "N3_4", QStringLiteral("数据初始化"));

    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("N7"));
    QAction* about = help->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("N18"));
    // The help actions bypass addEntry. They are still put in m_entries so that permissions can
    // gate them, but they do not go through openScreen.
    m_entries.insert(QStringLiteral("N18"), about);
    QAction* manual = help->addAction(QStringLiteral("联机帮助"));
    manual->setObjectName(QStringLiteral("N8"));
    m_entries.insert(QStringLiteral("N8"), manual);
    connect(manual, &QAction::triggered, this, &MainWindow::N8Click);
    QAction* update = help->addAction(QStringLiteral("软件更新"));
    update->setObjectName(QStringLiteral("N9"));
    m_entries.insert(QStringLiteral("N9"), update);
    connect(update, &QAction::triggered, this, &MainWindow::N9Click);

    // Exit is an action directly on the bar, not in a menu. That leaves it out of menuEntries.
    QAction* exit = bar->addAction(QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("N5"));
    m_entries.insert(QStringLiteral("N5"), exit);
    connect(exit, &QAction::triggered, this, &MainWindow::N5Click);
}

namespace {

// The database as the operator knows it: its name, or a file's own name rather
// than the whole path.
QString shownDatabaseName(const QString& name) {
    // Only a value containing a separator is treated as a path. For example, "/srv/db/shop.fdb"
    // shows as "shop.fdb", and a plain name such as "shop" stays as it is.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return QFileInfo(QDir::fromNativeSeparators(name)).fileName();
    }
    return name;
}

}  // namespace

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("zj"));
    bar->setSizeGripEnabled(false);
    const QList<QPair<QString, int>> panels = {
        {QStringLiteral("操作员"), 50},     {QString(), 100}, {QStringLiteral("系统时间"), 100},
        {QString(), 200},                  {QStringLiteral("单位名称"), 150}, {QString(), 150},
        {QStringLiteral("工作站名"), 80},   {QString(), 200}, {QStringLiteral("连接数据库"), 80},
        {QString(), 120}};
    // The captions are as wide as their texts; the values share the rest of the
    // bar in the old proportions, so that everything fits a 1024 wide screen and
    // a wider one shows long names whole.
    int index = 1;
    // The panels alternate caption and value, so m_panels holds value labels at indexes 1, 3, 5, 7
    // and 9. Timer1Timer relies on this order.
    for (const auto& [text, width] : panels) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(QStringLiteral("zjPanel%1").arg(index++));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        if (text.isEmpty()) {
            label->setMinimumWidth(40);
            // Ignored lets a value label shrink below its text down to 40 px. Its stretch, for
            // example 200 against 100, sets its share of the spare width.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(label, width);
        } else {
            // The 8 px added to the text width leaves room for the panel frame, so a caption is
            // never cut.
            label->setMinimumWidth(label->sizeHint().width() + 8);
            bar->addWidget(label);
        }
        m_panels << label;
    }
}

// This is 1-based, so panelText(2) is the operator name, held at m_panels[1].
QString MainWindow::panelText(int panel) const { return m_panels.value(panel - 1)->text(); }

void MainWindow::Timer1Timer() {
    const SessionValues& s = m_ctx.app.session;
    const QDateTime now = m_ctx.app.clock.now();
    // The fourth panel, after the 系统时间 caption, gets the clock's date and time.
    m_panels[3]->setText(dateToText(now.date()) + QLatin1Char(' ') + timeToText(now.time()));
    m_panels[1]->setText(s.czyxm);
    m_panels[5]->setText(s.sydwmc);
    m_panels[7]->setText(s.dm);
    m_panels[9]->setText(shownDatabaseName(s.DatabaseName));
    // The tooltip repeats each text, so a value cut off by a narrow panel can still be read whole.
    for (QLabel* panel : m_panels) {
        panel->setToolTip(panel->text());
    }
}

void MainWindow::registerScreen(const QString& entry, ScreenFactory factory) {
    m_factories.insert(entry, std::move(factory));
}

QDialog* MainWindow::screen(const QString& entry) {
    // A cached screen is returned as it is, so state from its last use carries over. An absent key
    // yields nullptr and falls through to the factory.
    if (QDialog* existing = m_screens.value(entry)) {
        return existing;
    }
    const auto factory = m_factories.find(entry);
    if (factory == m_factories.end()) {
        return nullptr;
    }
    // The screen is parented to the main window and cached before it is shown. Later calls reuse
    // it, and nothing is cached for entries without a factory.
    QDialog* created = (*factory)(m_ctx, this);
    m_screens.insert(entry, created);
    auto* help = new QShortcut(QKeySequence::HelpContents, created);
    // The entry's name doubles as the manual section id, so F1 in a screen opens that screen's
    // section.
    connect(help, &QShortcut::activated, created, [created, entry] { openHelp(created, entry); });
    return created;
}

QList<QAction*> MainWindow::menuEntries() const {
    QList<QAction*> entries;
    // Only actions that carry a submenu are walked, which leaves out the bar's exit action.
    for (QAction* top : menuBar()->actions()) {
        if (!top->menu()) {
            continue;
        }
        for (QAction* a : top->menu()->actions()) {
            if (!a->isSeparator()) {
                entries << a;
            }
        }
    }
    return entries;
}

QStringList MainWindow::registeredEntries() const {
    QStringList names;
    for (QAction* a : menuEntries()) {
        // The object name, not the caption, is matched against the factories.
        if (m_factories.contains(a->objectName())) {
            names << a->objectName();
        }
    }
    return names;
}

void MainWindow::openScreen(const QString& entry) {
    if (QDialog* s = screen(entry)) {
        s->exec();
    }
}

void MainWindow::FormShow() {
    // The database's shown name is appended after an underscore.
    setWindowTitle(kMainCaption + QLatin1Char('_') + shownDatabaseName(m_ctx.app.session.DatabaseName));
    applyPermissions();
    // The status bar is filled at once instead of waiting up to a second for the first tick.
    Timer1Timer();
    // Without a window manager to maximise it, the window still covers the screen.
    if (QScreen* s = QWidget::screen()) {
        // The window takes the screen's available area first. showMaximized then only confirms it
        // where a window manager exists.
        setGeometry(s->availableGeometry());
    }
    showMaximized();
}

void MainWindow::applyPermissions() {
    QSet<QString> granted;
    // If the permissions cannot be read, ok is false and every gated entry below is disabled.
    const bool ok = m_ctx.runAction(
        this, [&] { granted = grantedPermissions(m_ctx.app.dm, m_ctx.app.session.czydm); });
    for (const PermissionEntry& e : permissionEntries()) {
        // Entries missing from permissionEntries, or codes without an action, are left as they
        // are.
        if (QAction* action = m_entries.value(e.entry)) {
            action->setEnabled(ok && granted.contains(e.code));
        }
    }
}

void MainWindow::N8Click() { openHelp(this); }

void MainWindow::N9Click() {
    m_ctx.say(this, QStringLiteral("未配置软件更新服务器，无法检查更新。\n当前版本：") +
                        kProgramVersion);
}

void MainWindow::leave() {
    // The guard makes the logout be recorded and the handler run once, even if close events
    // repeat.
    if (m_left) {
        return;
    }
    m_left = true;
    Timer1->stop();
    // The handler runs even when recording the logout fails.
    m_ctx.runAction(this, [this] { recordLogout(m_ctx.app.dm, m_ctx.app.session.czydm); });
    if (m_onLeave) {
        m_onLeave();
    }
}

// Exit goes through close(), so closeEvent and leave() handle it like the window's close button.
void MainWindow::N5Click() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    leave();
    event->accept();
}

}  // namespace velstra
