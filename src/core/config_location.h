#pragma once
// Where this workstation's confg.ini lives. Beside the executable when a file is
// there, as in every existing installation and in a build folder; otherwise, as
// for a program installed into a system folder it cannot write, in the user's
// configuration folder, with the embedded database in the user's data folder.

#include <QString>

namespace velstra {

// programFolder/confg.ini when that file exists, else userConfigFolder/confg.ini.
QString locateConfigFile(const QString& programFolder, const QString& userConfigFolder);

// $XDG_CONFIG_HOME/velstra (~/.config/velstra) and $XDG_DATA_HOME/velstra
// (~/.local/share/velstra).
QString userConfigFolder();
QString userDataFolder();

// Whether the confg.ini in use is the user's own rather than one beside the
// executable.
bool isUserConfigFile(const QString& configPath);

// The content of a first confg.ini: the embedded engine with its database file at
// databasePath, this workstation's name, the default printers. CRLF line breaks
// and GBK, as every confg.ini.
QByteArray firstConfigContent(const QString& databasePath, const QString& workstation);

}  // namespace velstra
