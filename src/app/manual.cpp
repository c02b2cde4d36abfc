/*
 * Reads the HTML manual. A single heading pattern finds every h2 or h3 carrying an id.
 * manualSections splits the page at those headings into plain-text sections for the table of
 * contents and the search. manualWithScreenshots uses the same matches to insert each section's
 * screenshot right after its heading. manualFolder and screenshotPath locate the files.
 */
#include "app/manual.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace velstra {

namespace {

const QRegularExpression& headingPattern() {
    // The heading needs whitespace and a double-quoted id after h2 or h3. The back-reference
    // closes it with the same level. The lazy title may span lines, and tags match in any case.
    // The pattern is compiled once and shared.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<h([23])\s[^>]*\bid="([^"]+)"[^>]*>(.*?)</h\1>)re"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString plainText(const QString& html) {
    // The text is simplified, so newlines and runs of spaces become single spaces for the search.
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

}  // namespace

QString manualFolder() {
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {program.filePath(QStringLiteral("manual")),
          program.filePath(QStringLiteral("../share/velstra/manual"))}) {
        // The first folder that holds manual.html wins. canonicalPath resolves the ".." of the
        // installed layout.
        if (QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("manual.html")))) {
            return QDir(candidate).canonicalPath();
        }
    }
    return QString();
}

QString screenshotPath(const QString& folder, const QString& id) {
    return QDir(folder).filePath(QStringLiteral("screenshots/%1.png").arg(id));
}

QList<ManualSection> manualSections(const QString& html) {
    QList<ManualSection> sections;
    QRegularExpressionMatchIterator it = headingPattern().globalMatch(html);
    qsizetype previousEnd = -1;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!sections.isEmpty()) {
            // A section's text ends where the next heading starts, so a chapter's text stops at
            // its first h3. For example, `<h2 id="a">A</h2>x<h3 id="b">B</h3>y</body>` gives "x"
            // for a and "y" for b.
            sections.last().text = plainText(html.mid(previousEnd, m.capturedStart() - previousEnd));
        }
        ManualSection s;
        s.level = m.captured(1).toInt();
        s.id = m.captured(2);
        s.title = plainText(m.captured(3));
        sections << s;
        previousEnd = m.capturedEnd();
    }
    if (!sections.isEmpty()) {
        const qsizetype bodyEnd = html.indexOf(QStringLiteral("</body>"), previousEnd);
        // When there is no closing body tag, the last section runs to the end of the HTML.
        sections.last().text =
            plainText(html.mid(previousEnd, bodyEnd < 0 ? -1 : bodyEnd - previousEnd));
    }
    return sections;
}

QString manualWithScreenshots(const QString& html, const QString& folder, int maxWidth) {
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = headingPattern().globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString path = screenshotPath(folder, m.captured(2));
        // Headings without a screenshot are skipped. Their HTML is copied later along with the
        // next stretch.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        out += html.mid(copied, m.capturedEnd() - copied);
        copied = m.capturedEnd();
        const QSize size = QImageReader(path).size();
        // Only oversized images get a width attribute. A 1200 px image with maxWidth 760 gets
        // width="760", while a 600 px image, or one whose size cannot be read, gets none.
        const QString width = size.width() > maxWidth
                                  ? QStringLiteral(" width=\"%1\"").arg(maxWidth)
                                  : QString();
        // The src is relative, so the page must be displayed against the manual folder for the
        // image to resolve.
        out += QStringLiteral("\n<p class=\"screenshot\"><img src=\"screenshots/%1.png\"%2></p>")
                   .arg(m.captured(2), width);
    }
    out += html.mid(copied);
    return out;
}

}  // namespace velstra
