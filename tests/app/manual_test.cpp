// The operators' manual: a section for every menu entry, the screenshot of every
// screen behind one, and the help window's contents and search.

#include "app/help_window_screen.h"
#include "app/main_window_screen.h"
#include "support/recording.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// The docs are read from the source tree, whose location is fixed when the test is built.
const QString kDocs = QStringLiteral(VELSTRA_SOURCE_DIR "/docs");

// EXPECT rather than ASSERT: a missing file is recorded as a failure and yields an empty string,
// so callers see no sections.
QString readManual() {
    QFile file(QDir(kDocs).filePath("manual.html"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Ids are kept in document order with duplicates, so the caller can count repeats.
QStringList sectionIds(const QList<ManualSection>& sections) {
    QStringList ids;
    for (const ManualSection& s : sections) {
        ids << s.id;
    }
    return ids;
}

}  // namespace

TEST(Manual, EveryMenuEntryHasItsSectionAndEveryScreenItsScreenshot) {
    QTemporaryDir dir;
    // The window gets its own session and a config file inside the temporary directory.
    DbSession dm{"manual"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    MainWindow window(ctx);

    const QList<ManualSection> sections = manualSections(readManual());
    const QStringList ids = sectionIds(sections);
    QStringList distinct = ids;
    // removeDuplicates returns how many it removed, so any number above 0 means two sections share
    // an id.
    EXPECT_EQ(distinct.removeDuplicates(), 0) << "two sections share an id";
    // A menu entry's object name is the id its section must carry.
    for (QAction* entry : window.menuEntries()) {
        EXPECT_TRUE(ids.contains(entry->objectName()))
            << "no section for " << entry->objectName().toStdString() << " "
            << entry->text().toStdString();
    }
    const QStringList screens = window.registeredEntries();
    EXPECT_FALSE(screens.isEmpty());
    // The login, main, connection and help windows are not registered entries but still need
    // screenshots.
    for (const QString& id : screens + QStringList{"login", "main", "connection", "help"}) {
        EXPECT_TRUE(QFileInfo::exists(screenshotPath(kDocs, id)))
            << "no screenshot " << screenshotPath(kDocs, id).toStdString()
            << ": run scripts/screenshots";
    }
    // Every picture the manual names is there, and every picture shipped is
    // shown: as a section's screenshot or named in the text.
    QStringList shown;
    // A section's own screenshot is named after its id, so id.png counts as shown.
    for (const QString& id : ids) {
        shown << id + ".png";
    }
    const QString html = readManual();
    QRegularExpressionMatchIterator named =
        QRegularExpression(R"re(src="screenshots/([^"]+)")re").globalMatch(html);
    while (named.hasNext()) {
        const QString picture = named.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(kDocs + "/screenshots/" + picture))
            << "the manual names screenshots/" << picture.toStdString() << ", which is not there";
        shown << picture;
    }
    // Only files are listed, so subfolders under screenshots are not checked.
    for (const QString& picture : QDir(kDocs + "/screenshots").entryList(QDir::Files)) {
        EXPECT_TRUE(shown.contains(picture))
            << "screenshots/" << picture.toStdString() << " is shipped but the manual never shows it";
    }
    // A menu entry's section says something.
    for (const ManualSection& s : sections) {
        EXPECT_FALSE(s.title.isEmpty()) << s.id.toStdString();
        // Only sections whose id names a menu entry must have text; a chapter heading such as N1
        // may have none, as the next test shows.
        if (window.entry(s.id)) {
            EXPECT_FALSE(s.text.isEmpty()) << s.id.toStdString();
        }
    }
}

TEST(Manual, SectionsAndScreenshotsUnderTheirHeadings) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("screenshots");
    // One picture is wider than the 760-pixel page used below and one is narrower.
    QImage(900, 10, QImage::Format_RGB32).save(dir.filePath("screenshots/N1_1.png"));
    QImage(300, 10, QImage::Format_RGB32).save(dir.filePath("screenshots/login.png"));
    const QString html = QStringLiteral(
        "<body><h1>手册</h1><h2 id=\"login\">登录</h2><p>输入<b>代码</b>。</p>"
        "<h2 id=\"N1\">卡操作</h2><h3 id=\"N1_1\">发行<i>新卡</i></h3><p>刷卡。</p>"
        "<h3 id=\"N1_2\">卡充值</h3><p>充值。</p></body>");

    const QList<ManualSection> sections = manualSections(html);
    // The h1 has no id and yields no section; each h2 and h3 with an id yields one, in order.
    ASSERT_EQ(sectionIds(sections), QStringList({"login", "N1", "N1_1", "N1_2"}));
    // Inline tags are stripped and only their text is kept.
    EXPECT_EQ(sections[0].text, QStringLiteral("输入代码。"));
    // N1's heading is followed straight by another heading, so its text is empty.
    EXPECT_EQ(sections[1].text, QString());
    EXPECT_EQ(sections[2].title, QStringLiteral("发行新卡"));
    EXPECT_EQ(sections[2].level, 3);
    EXPECT_EQ(sections[3].text, QStringLiteral("充值。"));

    // A screenshot wider than the page is shown narrower; a missing one is left out.
    const QString shown = manualWithScreenshots(html, dir.path(), 760);
    // A picture narrower than the page gets no width, a wider one gets width="760", and N1_2 has
    // no file, so no img is written for it.
    EXPECT_TRUE(shown.contains("登录</h2>\n<p class=\"screenshot\"><img src=\"screenshots/login.png\"></p>"));
    EXPECT_TRUE(shown.contains("</h3>\n<p class=\"screenshot\"><img src=\"screenshots/N1_1.png\" width=\"760\"></p>"));
    EXPECT_FALSE(shown.contains("N1_2.png"));
}

TEST(HelpWindow, ContentsSearchAndTheSectionOfAScreen) {
    HelpWindow help(nullptr, kDocs);
    // help lives on the stack, so it must not delete itself when closed.
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    const QStringList all = help.visibleSections();
    EXPECT_TRUE(all.contains("N1_1"));
    EXPECT_TRUE(all.contains("routine_backup"));

    // showSection returns true for a known id and false for an unknown one.
    EXPECT_TRUE(help.showSection("N2_5"));
    EXPECT_FALSE(help.showSection("no-such-entry"));

    // Searching keeps the sections holding the text, with their chapters.
    help.search(QStringLiteral("有重复单位名称"));
    // Only N2_4 holds the text; its chapter N2 is kept with it.
    EXPECT_EQ(help.visibleSections(), QStringList({"N2", "N2_4"}));
    auto* page = help.findChild<QTextBrowser*>("page");
    ASSERT_NE(page, nullptr);
    // The match is selected in the page.
    EXPECT_EQ(page->textCursor().selectedText(), QStringLiteral("有重复单位名称"));
    help.search(QStringLiteral("没有这样的文字"));
    EXPECT_TRUE(help.visibleSections().isEmpty());
    // An empty search brings back the full list.
    help.search(QString());
    EXPECT_EQ(help.visibleSections(), all);

    // The page shows the screenshots.
    EXPECT_TRUE(page->toHtml().contains("screenshots/N1_1.png"));
}

TEST(HelpWindow, F1InAScreenOpensItsSection) {
    QTemporaryDir dir;
    DbSession dm{"manual-f1"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    MainWindow window(ctx);
    QDialog* screen = window.screen("N2_5");
    ASSERT_NE(screen, nullptr);
    screen->open();
    QApplication::setActiveWindow(screen);
    // F1 reaches the screen only once it is the active window, so the test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen));
    QTest::keyClick(screen, Qt::Key_F1);
    // The help window is created as a child of the screen that pressed F1.
    auto* help = screen->findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    auto* contents = help->findChild<QTreeWidget*>("contents");
    ASSERT_NE(contents->currentItem(), nullptr);
    // The contents tree's current item must be the title of N2_5's section.
    EXPECT_EQ(contents->currentItem()->text(0), QStringLiteral("消费项目信息表"));
    help->close();
    screen->hide();
}
