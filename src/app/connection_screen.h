/*
 * Declares the connection dialog: the constructor builds the fields, FormShow fills them from
 * confg.ini, Button1Click checks and saves them, Button2Click cancels, and engineChanged relabels
 * the database field for SQLite.
 */
#pragma once

#include "ui/screen_dialog_ui.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velstra {

// Database connection: repairs a wrong connection configuration in confg.ini.
class ConnectionScreen : public ScreenDialog {
    Q_OBJECT
public:
    ConnectionScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    void engineChanged();

    QComboBox* sjklx;
    QLabel* sjkmLabel;
    QComboBox* fwqm;
    QLineEdit* sjkm;
    QLineEdit* yhm;
    QLineEdit* mm;
    QLineEdit* dk;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
