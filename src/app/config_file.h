#pragma once
// confg.ini: the workstation's own settings, an INI file in GBK. Section and key
// names match without regard to letter case; a missing file, section or key reads
// as the empty text; writing a key leaves every other line byte for byte.

#include <QByteArray>
#include <QString>

namespace velstra {

class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    bool exists() const;

    // The value as the file holds it (blanks around it removed); empty when absent.
    QString read(const QString& section, const QString& key) const;

    // Creates the file, the section and the key as needed. Line breaks in the
    // value are dropped so that a value can never become a line of its own.
    // Returns false when the file cannot be written.
    bool write(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};

// Pure functions behind IniFile, on the file's bytes.
QString iniRead(const QByteArray& content, const QString& section, const QString& key);
QByteArray iniWrite(const QByteArray& content, const QString& section, const QString& key,
                    const QString& value);

QString decodeGbk(const QByteArray& bytes);
QByteArray encodeGbk(const QString& text);

}  // namespace velstra
