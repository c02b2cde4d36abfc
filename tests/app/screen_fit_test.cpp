// Every window fits a 1024x768 till screen (the tests' screen) with every control
// whole and reachable, and the status bar's panels hold their texts.

#include "app/connection_screen.h"
#include "app/help_window_screen.h"
#include "app/login_screen.h"
#include "app/main_window_screen.h"
#include "cards/member_edit_screen.h"
#include "cards/member_register_screen.h"
#include "support/recording.h"
#include "ui/widgets_ui.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// Ancestors are walked up to, but not including, the window, since only a scroll area inside it
// matters.
bool insideScrolledArea(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p)) {
            return true;
        }
    }
    return false;
}

// What an operator works with: buttons, entry fields, lists, choices.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The faults of a shown window on the tests' screen: larger than the room there,
// a control outside the window or cut by its panel, or squeezed below the size
// its contents need.
QStringList fitFaults(QWidget* window) {
    QStringList faults;
    const QString name = window->windowTitle();
    // Width and height are each compared with the room on their own, so a window too large in
    // either direction counts.
    const QSize room = windowRoom(window);
    if (window->width() > room.width() || window->height() > room.height()) {
        faults << QStringLiteral("%1 is %2x%3, the room is %4x%5")
                      .arg(name).arg(window->width()).arg(window->height())
                      .arg(room.width()).arg(room.height());
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!isControl(w) || !w->isVisibleTo(window) || insideScrolledArea(w, window) ||
            qobject_cast<const QAbstractSpinBox*>(w->parentWidget())) {
            continue;
        }
        // The accessible name is preferred in reports, with the object name as a fallback.
        const QString control = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
        // Each widget from the control up to the window must lie inside its parent's rectangle.
        // E.g. a widget at x=950, 100 wide, in a 1024-wide parent ends at 1050 and is reported;
        // only the first cut is reported.
        for (QWidget* p = w; p != window; p = p->parentWidget()) {
            const QRect inParent = QRect(p->mapTo(p->parentWidget(), QPoint(0, 0)), p->size());
            if (!p->parentWidget()->rect().contains(inParent)) {
                faults << QStringLiteral("%1: %2 is cut at the edge of %3")
                              .arg(name, control, p->parentWidget()->objectName());
                break;
            }
        }
        // A size set on purpose counts over what the style would like.
        const QSize hint = w->minimumSizeHint();
        // E.g. minimumWidth 0 with a hint of 80 needs 80, while minimumWidth 120 with the same
        // hint needs 120.
        const QSize needed(w->minimumWidth() > 0 ? w->minimumWidth() : hint.width(),
                           w->minimumHeight() > 0 ? w->minimumHeight() : hint.height());
        const bool button = qobject_cast<const QAbstractButton*>(w) != nullptr;
        // Height counts only for buttons; other controls may be shorter than their hint without
        // being reported.
        if (w->width() < needed.width() || (button && w->height() < needed.height())) {
            faults << QStringLiteral("%1: %2 is %3x%4, it needs %5x%6")
                          .arg(name, control).arg(w->width()).arg(w->height())
                          .arg(needed.width()).arg(needed.height());
        }
    }
    return faults;
}

std::string joined(const QStringList& faults) { return faults.join('\n').toStdString(); }

// Members are built in declaration order, so dir exists before app takes a path from it, and ctx
// is built after app, messages and files.
struct FitFixture {
    QTemporaryDir dir;
    DbSession dm{"screen-fit"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
};

}  // namespace

TEST(ScreenFit, EveryWindowFitsATillScreenWithEveryControlWhole) {
    // The check applies only on a 1024x768 screen, so any other screen stops the test here.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
    FitFixture f;
    MainWindow window(f.ctx);
    for (const QString& entry : window.registeredEntries()) {
        QDialog* screen = window.screen(entry);
        screen->show();
        QApplication::processEvents();
        // gtest streams the message only on failure, so the faults are computed a second time just
        // for the report.
        EXPECT_TRUE(fitFaults(screen).isEmpty()) << entry.toStdString() << "\n"
                                                 << joined(fitFaults(screen));
        // The member register screen has an edit screen of its own that is not a registered entry,
        // so it is shown and checked separately.
        if (auto* memberRegister = qobject_cast<MemberRegisterScreen*>(screen)) {
            MemberEditScreen* edit = memberRegister->memberEdit();
            edit->show();
            QApplication::processEvents();
            EXPECT_TRUE(fitFaults(edit).isEmpty()) << joined(fitFaults(edit));
            edit->hide();
        }
        screen->hide();
    }
    // These windows are not reached through menu entries, so they are built and checked here.
    LoginScreen login(f.ctx);
    ConnectionScreen connection(f.ctx);
    HelpWindow help;
    for (QWidget* w : QList<QWidget*>{&login, &connection, &help}) {
        w->show();
        QApplication::processEvents();
        EXPECT_TRUE(fitFaults(w).isEmpty()) << joined(fitFaults(w));
        w->hide();
    }
}

TEST(ScreenFit, StatusBarPanelsHoldTheirTextsOnATillScreen) {
    FitFixture f;
    // Long names and texts put the most into the panels.
    f.app.session.czyxm = QStringLiteral("系统管理员");
    f.app.session.sydwmc = QStringLiteral("东街洗车美容中心");
    f.app.session.dm = QStringLiteral("收银台1");
    f.app.session.DatabaseName = QStringLiteral("velstra.db");
    MainWindow window(f.ctx);
    window.FormShow();
    QApplication::processEvents();
    EXPECT_LE(window.width(), 1024);
    for (QLabel* panel : window.statusBar()->findChildren<QLabel*>()) {
        if (panel->text().isEmpty()) {
            continue;
        }
        // The text's drawn width must not exceed the panel's contents width.
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width())
            << panel->text().toStdString() << " spills over its panel";
        // Each panel must lie inside the status bar's rectangle.
        EXPECT_TRUE(window.statusBar()->rect().contains(panel->geometry()))
            << panel->text().toStdString() << " is cut at the window's edge";
    }
}
