#pragma once
// The operators' manual: one HTML file (manual.html) whose headings carry ids, and
// a folder of screenshots named after those ids (screenshots/<id>.png). A menu
// entry's section has the entry's name as id (N1_1 for 发行新卡).

#include <QList>
#include <QString>

namespace velstra {

struct ManualSection {
    QString id;     // the heading's id: a menu entry's name or a topic's name
    QString title;  // the heading's text
    int level = 2;  // 2 for a chapter, 3 for a section in it
    QString text;   // the plain text up to the next heading, for the search
};

// The folder holding manual.html: "manual" beside the program (a build folder), or
// share/velstra/manual of an installation. Empty when there is none.
QString manualFolder();

// The sections of the manual, in order, from its h2 and h3 headings with an id.
QList<ManualSection> manualSections(const QString& html);

// The manual's HTML with each section's screenshot shown under its heading, when
// folder/screenshots/<id>.png exists; wide screenshots are shown at most maxWidth
// pixels wide.
QString manualWithScreenshots(const QString& html, const QString& folder, int maxWidth = 760);

// The screenshot file of a section.
QString screenshotPath(const QString& folder, const QString& id);

}  // namespace velstra
