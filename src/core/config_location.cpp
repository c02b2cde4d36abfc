/*
 * Decides where confg.ini lives and builds the text of a first one. The file beside the executable
 * wins whenever it exists. Otherwise the path in the per-user configuration folder is returned,
 * whether or not a file is there yet. isUserConfigFile compares against that same per-user path,
 * and firstConfigContent writes [DataBaseConfig], [sys] and [sms] in that order.
 */
#include "core/config_location.h"

#include "core/config_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velstra {

namespace {
const QString kConfigName = QStringLiteral("confg.ini");
const QString kFolderName = QStringLiteral("velstra");
}  // namespace

// Only existence is checked, so a folder or an unreadable file named confg.ini beside the program
// still wins.
QString locateConfigFile(const QString& programFolder, const QString& userFolder) {
    const QString beside = QDir(programFolder).filePath(kConfigName);
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return QDir(userFolder).filePath(kConfigName);
}

QString userConfigFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(kFolderName);
}

QString userDataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(kFolderName);
}

// Both paths are made absolute first, so a relative configPath is compared as if from the current
// folder.
bool isUserConfigFile(const QString& configPath) {
    return QFileInfo(configPath).absoluteFilePath() ==
           QFileInfo(QDir(userConfigFolder()).filePath(kConfigName)).absoluteFilePath();
}

// Every key is written even when empty, so the new file lists each key the program reads; values
// go in as given, encoded to GBK, and each line ends in CRLF.
QByteArray firstConfigContent(const QString& databasePath, const QString& workstation) {
    using Keys = QList<QPair<QString, QString>>;
    const QList<QPair<QString, Keys>> sections = {
        {QStringLiteral("DataBaseConfig"),
         {{QStringLiteral("Driver"), QStringLiteral("sqlite")},
          {QStringLiteral("DataSource"), QString()},
          {QStringLiteral("port"), QString()},
          {QStringLiteral("DataBaseName"), databasePath},
          {QStringLiteral("UserID"), QString()},
          {QStringLiteral("password"), QString()}}},
        {QStringLiteral("sys"),
         {{QStringLiteral("dm"), workstation},
          {QStringLiteral("dyj"), QStringLiteral("-1")},
          {QStringLiteral("bqdyj"), QStringLiteral("-1")}}},
        {QStringLiteral("sms"), {{QStringLiteral("dxzh"), QString()}, {QStringLiteral("dxmm"), QString()}}},
    };
    QByteArray content;
    for (const auto& [section, keys] : sections) {
        content += '[' + encodeGbk(section) + "]\r\n";
        for (const auto& [key, value] : keys) {
            content += encodeGbk(key) + '=' + encodeGbk(value) + "\r\n";
        }
    }
    return content;
}

}  // namespace velstra
