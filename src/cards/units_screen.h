#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;
class QPushButton;

namespace velstra {

class ReportList;

// Member units: the list of units, adding a unit and deleting one by name.
class UnitsScreen : public ScreenDialog {
    Q_OBJECT
public:
    UnitsScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();
    void ListView1Click();

protected:
    void FormShow() override;

private:
    void reloadList();
    void clearFields();
    // Shows the refusal, empties the fields, and puts the focus on the name.
    void refuse(const QString& message);

    ReportList* ListView1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
