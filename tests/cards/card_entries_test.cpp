/*
 * Builds the main window on a session that is never opened, and asks it for the dialog behind each
 * card menu entry. Each dialog must carry the given form class name as its objectName and the
 * given Chinese caption as its title.
 */
#include "app/main_window_screen.h"
#include "support/recording.h"

#include <QDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

TEST(CardEntries, MenuEntriesOpenTheCardScreens) {
    QTemporaryDir dir;
    DbSession dm{"card-entries"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    MainWindow window(ctx);
    for (const auto& [entry, screenClass, caption] : QList<std::tuple<QString, QString, QString>>{
             {"N1_1", "TForm_fxxk", QStringLiteral("发行新卡")},
             {"N1_2", "TForm_kcz", QStringLiteral("卡充值")},
             {"N1_3", "TForm_kbb", QStringLiteral("卡补办")},
             {"N1_4", "TForm_kgs", QStringLiteral("卡挂失")},
             {"N1_5", "TForm_kjg", QStringLiteral("卡解挂")},
             {"N1_7", "TForm_zfmmxg", QStringLiteral("储值卡支付密码修改")},
             {"N2_1", "TForm_znkxxb", QStringLiteral("智能卡信息表")},
         }) {
        // ASSERT stops at the first entry that yields no dialog and prints that entry's key.
        QDialog* screen = window.screen(entry);
        ASSERT_NE(screen, nullptr) << entry.toStdString();
        EXPECT_EQ(screen->objectName(), screenClass);  // the form name, as outside tools see it
        EXPECT_EQ(screen->windowTitle(), caption);
    }
}
