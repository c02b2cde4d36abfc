/*
 * Checks that each listed menu entry gives a dialog whose object name is its form class name, and
 * that asking for the same entry again returns the same dialog. MainWindow therefore builds each
 * of these screens once and keeps it.
 */
#include "app/main_window_screen.h"
#include "support/recording.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

TEST(ScreenEntries, MenuEntriesOpenTheirScreensOnce) {
    QTemporaryDir dir;
    DbSession dm{"screen-entries"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    MainWindow window(ctx);
    for (const auto& [entry, screenClass] : QList<QPair<QString, QString>>{
             {"N3_1", "TForm_czygl"},
             {"N3_2", "TForm_yhxxsz"},
             {"N3_3", "TForm_passchang"},
             {"N3_4", "TForm_csh"},
             {"N2_4", "TForm_dwxxb"},
             {"N2_5", "TForm_xfxmxxb"},
             {"N1_6", "TForm_skxf"},
         }) {
        QDialog* screen = window.screen(entry);
        ASSERT_NE(screen, nullptr) << entry.toStdString();
        EXPECT_EQ(screen->objectName(), screenClass);  // the form name, as outside tools see it
        EXPECT_EQ(window.screen(entry), screen);
    }
}
