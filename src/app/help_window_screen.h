#pragma once

#include "app/manual.h"

#include <QWidget>

class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace velstra {

// Help window: the operators' manual with its table of contents and a search box.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the manual from folder (manualFolder() when empty).
    explicit HelpWindow(QWidget* parent = nullptr, const QString& folder = QString());

    // Shows the section with this id (a menu entry's name); false when there is none.
    bool showSection(const QString& id);
    // Filters the table of contents to the sections holding the text and moves to
    // its first place in the page; the empty text shows every section.
    void search(const QString& text);
    // Moves to the next place of the searched text, from the top again at the end.
    void findNext();

    // The ids of the sections the table of contents shows (tests).
    QStringList visibleSections() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_search;
    QLabel* m_found;
    QTreeWidget* m_contents;
    QTextBrowser* m_page;
    QList<ManualSection> m_sections;
};

// Opens the manual in a window of its own over parent, at the section of a menu
// entry (or at the beginning for an empty id).
HelpWindow* openHelp(QWidget* parent, const QString& id = QString());

}  // namespace velstra
