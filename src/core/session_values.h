#pragma once
// The session values: texts filled at start-up and login and read by every screen.

#include <QString>
#include <QStringList>

namespace velstra {

struct SessionValues {
    // Operator who logged in.
    QString czydm;
    QString czyxm;
    QString czykl;
    // Copies of the sys table's keys.
    QString sydwmc;
    QString kmmsn;
    QString jfdh;
    QString jfdhfs;
    QString jfsn;
    QString xfdx;
    QString xfdy;
    QString fkdy;
    QString czdy;
    QString qhpdy;
    QString hwbqdy;
    // Copies of this workstation's confg.ini keys.
    QString dm;
    QString dyj;
    QString bqdyj;
    QString dxzh;
    QString dxmm;
    QString DatabaseName;

    // The session value of that name, or nullptr for an unknown name.
    QString* find(const QString& name);
};

// A flag is on only when it holds exactly "1".
inline bool isOn(const QString& flag) { return flag == QLatin1String("1"); }

}  // namespace velstra
