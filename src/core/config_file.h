#pragma once
// confg.ini: the workstation's own settings, an INI file in GBK. Section and key
// names match without regard to letter case; a missing file, section or key reads
// as the empty text; writing a key leaves every other line byte for byte.

#include <QByteArray>
#include <QList>
#include <QString>

namespace velstra {

// One key to write.
struct IniEntry {
    QString section;
    QString key;
    QString value;
};

class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    // A confg.ini larger than this is not a configuration file and is not read.
    static constexpr qint64 kMaxSize = 1024 * 1024;

    enum class State { Missing, Readable, NotAFile, TooLarge, Unreadable };

    const QString& path() const { return m_path; }
    // True when the path names a regular file (whether or not it can be read).
    bool exists() const;
    // Whether the file can be read. Anything but a regular file (a folder, a FIFO,
    // a device) and a file larger than kMaxSize count as unreadable and are never
    // opened for reading in full.
    State state() const;
    // Why the file cannot be read, for the operator; empty when it can or is missing.
    QString problem() const;

    // The value as the file holds it (blanks around it removed); empty when absent
    // or when the file cannot be read.
    QString read(const QString& section, const QString& key) const;

    // Creates the file, the section and the key as needed. Line breaks in the
    // value are dropped so that a value can never become a line of its own.
    // Returns false, writing nothing, when an existing file cannot be read, a
    // value holds a character GBK cannot carry, or the file cannot be written.
    // The file is replaced through a temporary file, so a failed write leaves
    // the old one whole.
    bool write(const QString& section, const QString& key, const QString& value);
    // Writes several keys at once, all or none.
    bool write(const QList<IniEntry>& entries);

private:
    State load(QByteArray* content) const;

    QString m_path;
};

// Pure functions behind IniFile, on the file's bytes.
QString iniRead(const QByteArray& content, const QString& section, const QString& key);
QByteArray iniWrite(const QByteArray& content, const QString& section, const QString& key,
                    const QString& value);

QString decodeGbk(const QByteArray& bytes);
QByteArray encodeGbk(const QString& text);
// Whether GBK holds every character of the text (nothing would turn into "?").
bool fitsGbk(const QString& text);

}  // namespace velstra
