// velstra-screenshots: makes the operators' manual's screenshots from the real
// screens. Every screen registered behind a menu entry of the main window is shown
// on a fresh embedded database with a few sample rows and saved as
// <folder>/<entry>.png (N1_1.png for 发行新卡), so a screen added later is picked
// up at the next run. The login, main, connection and help windows are saved as
// login.png, main.png, connection.png and help.png, the member edit of the
// register as member_edit.png, and the till's payment password and self-service
// amount windows as payment_password_check.png and self_service_amount.png, and
// its cash dialog as cash_tender.png. A picture in the folder that no screen
// makes any more, and the manual does not name, is removed. Every window is sized for the screen it is shown
// on: run it under Xvfb through scripts/screenshots, which makes the manual's
// set on a 1024x768 screen and a second set on 1366x768 to look at.
//
//   velstra-screenshots FOLDER

#include "app/connection_screen.h"
#include "app/help_window_screen.h"
#include "app/login_screen.h"
#include "app/main_window_screen.h"
#include "core/schema.h"
#include "app/scripted_run_ui.h"
#include "cards/member_edit_screen.h"
#include "cards/member_register_screen.h"
#include "sales/payment_password_check_screen.h"
#include "lists/report_view_ui.h"
#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "sales/cash_sale_screen.h"
#include "sales/self_service_amount_screen.h"
#include "sales/till_screen.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

using namespace velstra;

namespace {

void settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The pictures this run made; any other picture in the folder is from a screen
// that is gone or renamed and is removed at the end.
QStringList g_made;

bool save(QWidget* w, const QString& folder, const QString& name) {
    settle();
    g_made << name + QStringLiteral(".png");
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    QTextStream(ok ? stdout : stderr) << (ok ? "saved " : "could not save ") << path << Qt::endl;
    return ok;
}

void addSampleRows(DbSession& dm) {
    QSqlQuery q(dm.database());
    for (const char* sql : {
             "insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('东街社区','东街18号','0571-88001234')",
             "insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('明远科技','园区路6号','0571-88005678')",
             "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values ('0001','洗车',30,'')",
             "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values ('0002','打蜡',120,'')",
             "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values ('0003','内饰清洗',80,'')",
         }) {
        q.exec(QString::fromUtf8(sql));
    }
}

// Three members and a week of their business up to today, so that the register
// lists members and the business summary has takings to chart.
void addSampleWeek(DbSession& dm, const QDate& today) {
    QSqlQuery q(dm.database());
    const char* members[][3] = {{"0000000001", "张三", "13800000001"},
                                {"0000000002", "李四", "13800000002"},
                                {"0000000003", "王芳", "13800000003"}};
    q.prepare(QStringLiteral(
        "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,beizh,"
        "kaikriq,kazhtaidaim,jfye,hysr) values (?,?,?,'东街18号','东街社区',?,'','',?,'正常卡',?,?)"));
    const QString birthdays[] = {QStringLiteral("0315"), QStringLiteral("0720"),
                                 today.addDays(2).toString(QStringLiteral("MMdd"))};
    for (int i = 0; i < 3; ++i) {
        q.addBindValue(QString::fromUtf8(members[i][0]));
        q.addBindValue(QString::fromUtf8(members[i][1]));
        q.addBindValue(QString::fromUtf8(members[i][2]));
        q.addBindValue(300.0 + 100 * i);
        q.addBindValue(today.addDays(-6).toString(QStringLiteral("yyyy-MM-dd 09:00:00.000")));
        q.addBindValue(120 + 40 * i);
        q.addBindValue(birthdays[i]);
        q.exec();
    }
    for (int back = 6; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        const QString at = day.toString(QStringLiteral("yyyy-MM-dd 10:%1:00.000"));
        const QString serial = day.toString(QStringLiteral("yyMMdd")) + QStringLiteral("10");
        q.prepare(QStringLiteral(
            "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (?,?,?,'0001',?)"));
        q.addBindValue(QStringLiteral("000000000%1").arg(1 + back % 3));
        q.addBindValue(back == 6 ? 500.0 : 100.0 + 50 * (back % 3));
        q.addBindValue(back == 6 ? QStringLiteral("发卡") : QStringLiteral("充值"));
        q.addBindValue(at.arg(QStringLiteral("05")));
        q.exec();
        q.prepare(QStringLiteral(
            "insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
            "values (?,?,?,?,'','0001',?)"));
        q.addBindValue(serial + QStringLiteral("1500"));
        q.addBindValue(QStringLiteral("000000000%1").arg(1 + back % 3));
        q.addBindValue(150.0 + 30 * ((back * 5) % 4));
        q.addBindValue(at.arg(QStringLiteral("15")));
        q.addBindValue(200.0);
        q.exec();
        q.prepare(QStringLiteral(
            "insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
            "values (?,?,?,?,?,'0001')"));
        const double cash = 60.0 + 30 * ((back * 3) % 5);
        q.addBindValue(serial + QStringLiteral("3000"));
        q.addBindValue(cash);
        q.addBindValue(cash + 20);
        q.addBindValue(20.0);
        q.addBindValue(at.arg(QStringLiteral("30")));
        q.exec();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velstra"));
    if (argc != 2) {
        QTextStream(stderr) << "usage: velstra-screenshots FOLDER" << Qt::endl;
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("confg.ini"));
    IniFile ini(config);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("Driver"), QStringLiteral("sqlite"));
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("DataBaseName"), QStringLiteral("velstra.db"));
    ini.write(QStringLiteral("sys"), QStringLiteral("dm"), QStringLiteral("收银台1"));
    ini.write(QStringLiteral("sys"), QStringLiteral("dyj"), QStringLiteral("-1"));
    ini.write(QStringLiteral("sys"), QStringLiteral("bqdyj"), QStringLiteral("-1"));
    QFile(dir.filePath(QStringLiteral("velstra.db"))).open(QIODevice::WriteOnly);

    StreamMessages messages;
    PlatformFileDialogs files;
    DbSession dm;
    AppContext appContext(dm, config);
    ScreenContext ctx{appContext, messages, files};
    ConnectionSettings settings;
    readConnectionSettings(ini, &settings);
    try {
        dm.open(settings);
        initDatabase(dm, InitOptions{});
    } catch (const DbError& e) {
        QTextStream(stderr) << e.text() << Qt::endl;
        return 1;
    }
    addSampleRows(dm);
    addSampleWeek(dm, appContext.clock.now().date());
    readWorkstationValues(ini, settings, &appContext.session);
    SessionValues& s = appContext.session;
    s.czydm = QStringLiteral("0001");
    s.czyxm = QStringLiteral("系统管理员");
    s.sydwmc = QStringLiteral("本店");
    s.DatabaseName = QStringLiteral("velstra.db");

    bool ok = true;
    {
        LoginScreen login(ctx);
        login.show();
        ok &= save(&login, folder, QStringLiteral("login"));
    }
    {
        ConnectionScreen connection(ctx);
        connection.show();
        ok &= save(&connection, folder, QStringLiteral("connection"));
    }

    MainWindow window(ctx);
    window.FormShow();
    ok &= save(&window, folder, QStringLiteral("main"));

    for (const QString& entry : window.registeredEntries()) {
        QDialog* screen = window.screen(entry);
        screen->open();
        if (entry == QLatin1String("N2_11")) {
            // The business summary of the week, with its chart.
            auto* from = screen->findChild<QDateTimeEdit*>(QStringLiteral("qsrq"));
            from->setDate(from->date().addDays(-6));
            screen->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        }
        if (entry == QLatin1String("N2_1")) {
            // The register listing the sample members, the first one chosen.
            screen->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            auto* list = screen->findChild<ReportView*>(QStringLiteral("ListView1"));
            list->selectRow(0);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &enter);
        }
        ok &= save(screen, folder, entry);
        if (auto* memberRegister = qobject_cast<MemberRegisterScreen*>(screen)) {
            MemberEditScreen* edit = memberRegister->memberEdit();
            edit->open();
            ok &= save(edit, folder, QStringLiteral("member_edit"));
            edit->hide();
        }
        screen->hide();
        settle(50);
    }

    // The till's own windows, which the manual shows beside the till.
    if (auto* till = qobject_cast<TillScreen*>(window.screen(QStringLiteral("N1_6")))) {
        PaymentPasswordCheckDialog passwordCheck(ctx, till);
        passwordCheck.open();
        ok &= save(&passwordCheck, folder, QStringLiteral("payment_password_check"));
        passwordCheck.hide();
        SelfServiceAmountDialog selfService(ctx, till);
        selfService.open();
        ok &= save(&selfService, folder, QStringLiteral("self_service_amount"));
        selfService.hide();
        // The cash dialog for 9.99 at 5% off (9.4905, asked as 9.49), 10 tendered.
        CashTenderDialog cash(ctx, till);
        cash.setSale(MakeLiushh(QDateTime::currentDateTime()),
                     {BasketLineText{QStringLiteral("0003"), QStringLiteral("可乐"), QStringLiteral("9.99"),
                                     QStringLiteral("1"), QStringLiteral("0.95"), QStringLiteral("9.4905")}},
                     QStringLiteral("9.4905"));
        cash.open();
        if (auto* tender = cash.findChild<MoneyEdit*>(QStringLiteral("skje"))) {
            tender->setFocus();
            tender->selectAll();
            tender->insert(QStringLiteral("10"));
        }
        ok &= save(&cash, folder, QStringLiteral("cash_tender"));
        cash.reject();
    }

    // The manual beside the screenshots folder, with the screenshots just made.
    auto* help = new HelpWindow(&window, QFileInfo(folder).absolutePath());
    help->resize(1000, 640);
    help->show();
    help->showSection(QStringLiteral("N1_1"));
    ok &= save(help, folder, QStringLiteral("help"));
    help->close();

    // Pictures the manual beside the folder names itself (taken by hand, such as
    // the input method's) are kept.
    QFile manual(QDir(QFileInfo(folder).absolutePath()).filePath(QStringLiteral("manual.html")));
    if (manual.open(QIODevice::ReadOnly)) {
        const QString html = QString::fromUtf8(manual.readAll());
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("screenshots/([^\"/]+\\.png)")).globalMatch(html);
        while (it.hasNext()) {
            g_made << it.next().captured(1);
        }
    }
    if (ok) {
        for (const QString& stale : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
            if (!g_made.contains(stale) && QFile::remove(QDir(folder).filePath(stale))) {
                QTextStream(stdout) << "removed " << stale << ", no screen makes it any more" << Qt::endl;
            }
        }
    }
    return ok ? 0 : 1;
}
