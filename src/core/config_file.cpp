/*
 * Parses and edits confg.ini as raw bytes. Lines are found by byte offsets, only section names,
 * keys and matched values are decoded from GBK, and a write splices one line into otherwise
 * untouched content. IniFile loads the whole file on every call, refusing anything that is not a
 * regular file or is over kMaxSize. It writes by applying iniWrite once per entry to one copy,
 * then commits that copy through QSaveFile. When no GBK codec is available, the local 8-bit
 * encoding is used instead.
 */
#include "core/config_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

namespace velstra {

QString decodeGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    if (!decoder.isValid()) {
        return QString::fromLocal8Bit(bytes);
    }
    return decoder.decode(bytes);
}

QByteArray encodeGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) {
        return text.toLocal8Bit();
    }
    return encoder.encode(text);
}

// Encodes and then decodes again: a character GBK lacks either sets the encoder's error or fails
// to come back equal to the input.
bool fitsGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) {
        return text == QString::fromLocal8Bit(text.toLocal8Bit());
    }
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError() && decodeGbk(bytes) == text;
}

namespace {

// end leaves out a trailing CR: for "a=1\r\n" at offset 0, start is 0, end is 3 and next is 5.
struct Line {
    qsizetype start;    // first byte of the line
    qsizetype end;      // one past the last byte before the line break
    qsizetype next;     // first byte of the following line
};

// A last line without LF ends at size. Empty content yields no lines, and a final LF adds no empty
// line after it.
std::vector<Line> splitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype pos = 0;
    const qsizetype size = content.size();
    while (pos < size) {
        qsizetype nl = content.indexOf('\n', pos);
        qsizetype next = nl < 0 ? size : nl + 1;
        qsizetype end = nl < 0 ? size : nl;
        if (end > pos && content.at(end - 1) == '\r') {
            --end;
        }
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

QByteArray trimmedBytes(const QByteArray& bytes) { return bytes.trimmed(); }

// The section name when the line is a section header.
bool sectionName(const QByteArray& line, QString* name) {
    const QByteArray t = trimmedBytes(line);
    if (!t.startsWith('[')) {
        return false;
    }
    // Text after the first ']' is ignored, so "[sys] ;note" is the section sys; a '[' with no ']'
    // is not a header.
    const qsizetype close = t.indexOf(']');
    if (close < 0) {
        return false;
    }
    *name = decodeGbk(t.mid(1, close - 1)).trimmed();
    return true;
}

// Splits at the first '=', so a value may itself hold '='. A key starting with ';' is a commented
// line and does not count. The value stays as bytes, so only a matched value gets decoded.
bool keyValue(const QByteArray& line, QString* key, QByteArray* value) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) {
        return false;
    }
    const QByteArray k = trimmedBytes(line.left(eq));
    if (k.isEmpty() || k.startsWith(';')) {
        return false;
    }
    *key = decodeGbk(k);
    *value = trimmedBytes(line.mid(eq + 1));
    return true;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Follows the file's own line breaks: CRLF if any line has it, else LF if there is any, else CRLF
// for a one-line or empty file.
QByteArray lineBreakOf(const QByteArray& content) {
    if (content.contains("\r\n")) {
        return QByteArrayLiteral("\r\n");
    }
    if (content.contains('\n')) {
        return QByteArrayLiteral("\n");
    }
    return QByteArrayLiteral("\r\n");
}

}  // namespace

// The first matching key wins, searching every section of that name, including repeats later in
// the file.
QString iniRead(const QByteArray& content, const QString& section, const QString& key) {
    bool inSection = false;
    for (const Line& l : splitLines(content)) {
        const QByteArray line = content.mid(l.start, l.end - l.start);
        QString name;
        if (sectionName(line, &name)) {
            inSection = sameName(name, section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        QString k;
        QByteArray v;
        if (keyValue(line, &k, &v) && sameName(k, key)) {
            return decodeGbk(v);
        }
    }
    return QString();
}

QByteArray iniWrite(const QByteArray& content, const QString& section, const QString& key,
                    const QString& value) {
    QString clean = value;
    // Removing the breaks keeps the new value on one line.
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    const QByteArray keyLine = encodeGbk(key) + '=' + encodeGbk(clean);
    const QByteArray br = lineBreakOf(content);

    bool inSection = false;
    qsizetype sectionInsertAt = -1;  // after the last non-blank line of the section
    for (const Line& l : splitLines(content)) {
        const QByteArray line = content.mid(l.start, l.end - l.start);
        QString name;
        if (sectionName(line, &name)) {
            if (inSection) {
                break;  // first matching section ended without the key
            }
            inSection = sameName(name, section);
            if (inSection) {
                // The insertion point starts right after the header, so in an empty section the
                // key becomes its first line.
                sectionInsertAt = l.next;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        QString k;
        QByteArray v;
        if (keyValue(line, &k, &v) && sameName(k, key)) {
            QByteArray out = content;
            out.replace(l.start, l.end - l.start, keyLine);
            return out;
        }
        // Only non-blank lines move the insertion point, so blank lines before the next header
        // stay after the new key.
        if (!trimmedBytes(line).isEmpty()) {
            sectionInsertAt = l.next;
        }
    }

    QByteArray out = content;
    if (sectionInsertAt >= 0) {
        QByteArray insert = keyLine + br;
        // The section's last line may lack a line break at the end of the file.
        if (sectionInsertAt == out.size() && !out.isEmpty() && !out.endsWith('\n')) {
            // Content ending "[sys]\r\ndm=1" with no final break gets "\r\nkey=v\r\n" appended,
            // not "key=v" joined onto "dm=1".
            insert = br + keyLine + br;
        }
        out.insert(sectionInsertAt, insert);
        return out;
    }
    // With no such section, a new one is appended at the end, after a break that ends an
    // unterminated last line.
    if (!out.isEmpty() && !out.endsWith('\n')) {
        out += br;
    }
    out += '[' + encodeGbk(section) + ']' + br + keyLine + br;
    return out;
}

bool IniFile::exists() const { return QFileInfo(m_path).isFile(); }

IniFile::State IniFile::load(QByteArray* content) const {
    const QFileInfo info(m_path);
    // A dangling symlink is not Missing: it fails isFile below and reports NotAFile.
    if (!info.exists() && !info.isSymLink()) {
        return State::Missing;
    }
    // A FIFO would block the open, a device would never end.
    if (!info.isFile()) {
        return State::NotAFile;
    }
    if (info.size() > kMaxSize) {
        return State::TooLarge;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return State::Unreadable;
    }
    // Reads one byte past the limit, so a file that grew after the size check is still caught as
    // TooLarge.
    QByteArray bytes = file.read(kMaxSize + 1);
    if (bytes.size() > kMaxSize) {
        return State::TooLarge;
    }
    if (file.error() != QFileDevice::NoError) {
        return State::Unreadable;
    }
    if (content) {
        *content = std::move(bytes);
    }
    return State::Readable;
}

IniFile::State IniFile::state() const { return load(nullptr); }

QString IniFile::problem() const {
    switch (state()) {
        case State::NotAFile:
            return QStringLiteral("配置文件不是普通文件，无法读取：") + m_path;
        case State::TooLarge:
            return QStringLiteral("配置文件超过1MB，无法读取：") + m_path;
        case State::Unreadable:
            return QStringLiteral("配置文件无法读取：") + m_path;
        case State::Missing:
        case State::Readable:
            break;
    }
    return QString();
}

QString IniFile::read(const QString& section, const QString& key) const {
    QByteArray content;
    if (load(&content) != State::Readable) {
        return QString();
    }
    return iniRead(content, section, key);
}

bool IniFile::write(const QString& section, const QString& key, const QString& value) {
    return write(QList<IniEntry>{{section, key, value}});
}

// All checks come before any change on disk: one unencodable entry, or a file that exists but
// cannot be read, returns false with the file untouched.
bool IniFile::write(const QList<IniEntry>& entries) {
    for (const IniEntry& e : entries) {
        if (!fitsGbk(e.section) || !fitsGbk(e.key) || !fitsGbk(e.value)) {
            return false;
        }
    }
    QByteArray content;
    const State before = load(&content);
    // A file that could not be read is never replaced: its other lines would be lost.
    if (before != State::Readable && before != State::Missing) {
        return false;
    }
    QByteArray out = content;
    // Entries are applied in order to one buffer, so a later entry for the same key replaces an
    // earlier one.
    for (const IniEntry& e : entries) {
        out = iniWrite(out, e.section, e.key, e.value);
    }
    QSaveFile save(m_path);
    if (!save.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write cancels, which discards the temporary file and leaves the old file in place.
    if (save.write(out) != out.size()) {
        save.cancelWriting();
        return false;
    }
    if (!save.commit()) {
        return false;
    }
    // confg.ini may hold a database password: a new one is its owner's alone.
    // A file rewritten keeps the mode it had.
    if (before == State::Missing) {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

}  // namespace velstra
