/*
 * Shows manual.html from a manual folder in a text browser, next to a contents tree built from the
 * sections manualSections finds in the text. Each tree item keeps its section id under kIdRole;
 * clicking or activating an item scrolls the page to that anchor. Typing in the search box hides
 * the sections that lack the term and moves the page to the term's first place; Return moves on to
 * the next, wrapping to the start. openHelp makes a window that deletes itself when closed.
 */
#include "app/help_window_screen.h"

#include "ui/widgets_ui.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velstra {

namespace {
// The item data role that holds a section's anchor id.
constexpr int kIdRole = Qt::UserRole;
}

HelpWindow::HelpWindow(QWidget* parent, const QString& folder) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("联机帮助"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("搜索手册，回车查找下一处"));
    m_search->setAccessibleName(QStringLiteral("搜索"));
    m_search->setClearButtonEnabled(true);
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("found"));
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setHeaderLabel(QStringLiteral("目录"));
    m_contents->setAccessibleName(QStringLiteral("目录"));
    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setOpenExternalLinks(false);
    m_page->setOpenLinks(true);

    // An empty folder falls back to manualFolder(); when that is empty too, or the file cannot be
    // opened, the page gets a notice and the tree stays empty.
    const QString dir = folder.isEmpty() ? manualFolder() : folder;
    QFile file(QDir(dir).filePath(QStringLiteral("manual.html")));
    if (!dir.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QString html = QString::fromUtf8(file.readAll());
        m_sections = manualSections(html);
        // The search path and base URL point at the folder, so relative images and links in the
        // manual resolve there.
        m_page->setSearchPaths({dir});
        m_page->document()->setBaseUrl(QUrl::fromLocalFile(dir + QLatin1Char('/')));
        m_page->setHtml(manualWithScreenshots(html, dir));
    } else {
        m_page->setPlainText(QStringLiteral("未找到操作手册（manual.html）。"));
    }

    QTreeWidgetItem* chapter = nullptr;
    for (const ManualSection& s : m_sections) {
        // A level-3 section goes under the latest section of another level. Any other level starts
        // a new top-level item, and a level-3 section with no chapter before it becomes top-level
        // and the chapter for those that follow.
        auto* item = s.level == 3 && chapter ? new QTreeWidgetItem(chapter)
                                             : new QTreeWidgetItem(m_contents);
        if (s.level != 3 || !chapter) {
            chapter = item;
        }
        item->setText(0, s.title);
        item->setData(0, kIdRole, s.id);
    }
    m_contents->expandAll();

    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        m_page->scrollToAnchor(item->data(0, kIdRole).toString());
    });
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        m_page->scrollToAnchor(item->data(0, kIdRole).toString());
    });
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::search);
    connect(m_search, &QLineEdit::returnPressed, this, &HelpWindow::findNext);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_found);
    leftLayout->addWidget(m_contents);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(m_page);
    splitter->setStretchFactor(1, 1);
    // The page takes the extra width when the window grows.
    splitter->setSizes({240, 800});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(1060, 720);
}

void HelpWindow::showEvent(QShowEvent* event) {
    // The window is fitted on screen before the base class shows it.
    fitOnScreen(this);
    QWidget::showEvent(event);
}

bool HelpWindow::showSection(const QString& id) {
    // Walks children as well as top-level items; for an id not in the tree it returns false and
    // the page stays where it is.
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        if ((*it)->data(0, kIdRole).toString() == id) {
            m_contents->setCurrentItem(*it);
            m_page->scrollToAnchor(id);
            return true;
        }
    }
    return false;
}

void HelpWindow::search(const QString& text) {
    const QString term = text.trimmed();
    int matches = 0;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QString id = (*it)->data(0, kIdRole).toString();
        // An empty term shows every item. Otherwise an item is a hit when the section with its id
        // holds the term in its title or text, ignoring case.
        bool hit = term.isEmpty();
        for (const ManualSection& s : m_sections) {
            if (s.id == id && !hit) {
                hit = s.title.contains(term, Qt::CaseInsensitive) ||
                      s.text.contains(term, Qt::CaseInsensitive);
            }
        }
        (*it)->setHidden(!hit);
        // Matches are counted only when a term is set; a chapter counts only where it matches
        // itself.
        matches += hit && !term.isEmpty() ? 1 : 0;
    }
    // A chapter stays visible while one of its sections matches.
    for (int i = 0; i < m_contents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* chapter = m_contents->topLevelItem(i);
        for (int j = 0; j < chapter->childCount(); ++j) {
            if (!chapter->child(j)->isHidden()) {
                chapter->setHidden(false);
            }
        }
    }
    m_found->setText(term.isEmpty() ? QString()
                     : matches == 0 ? QStringLiteral("没有找到“%1”").arg(term)
                                    : QStringLiteral("%1 节含有“%2”").arg(matches).arg(term));
    // The cursor goes back to the start so that find lands on the first place in the page.
    m_page->moveCursor(QTextCursor::Start);
    if (!term.isEmpty()) {
        m_page->find(term);
    }
}

void HelpWindow::findNext() {
    const QString term = m_search->text().trimmed();
    if (term.isEmpty()) {
        return;
    }
    if (!m_page->find(term)) {
        // When no place is left after the cursor, the search wraps to the start of the page.
        m_page->moveCursor(QTextCursor::Start);
        m_page->find(term);
    }
}

QStringList HelpWindow::visibleSections() const {
    QStringList ids;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        if (!(*it)->isHidden()) {
            ids << (*it)->data(0, kIdRole).toString();
        }
    }
    return ids;
}

HelpWindow* openHelp(QWidget* parent, const QString& id) {
    // The window deletes itself on close, so the returned pointer is valid only while the window
    // is open.
    auto* window = new HelpWindow(parent);
    window->show();
    if (!id.isEmpty()) {
        // An unknown id is ignored, and the window opens at the start of the manual.
        window->showSection(id);
    }
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace velstra
