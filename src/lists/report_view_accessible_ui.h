#pragma once
// What a screen reader sees of a report list: a table whose every row and cell
// reads through its table interface (row and column counts, the cell at a row
// and column, captions, selection), but whose children are only the captions
// and the cells of the rows down to the last one on screen. A client that walks
// every child of every object (a tree dump, a client that does not honour
// "manages descendants") pays for a screenful of cells, not for a million
// lines of fourteen cells each, each a round trip on the accessibility bus.
// Children are numbered as Qt's own tables number them, so that the view's
// focus events name the right cell.

class QAccessibleInterface;
class QObject;
class QString;

namespace velstra {

// The accessibility factory of ReportView (QAccessible::installFactory); null
// for every other object.
QAccessibleInterface* reportViewAccessible(const QString& className, QObject* object);

}  // namespace velstra
