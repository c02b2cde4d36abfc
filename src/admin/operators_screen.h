#pragma once

#include "ui/screen_dialog_ui.h"

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velstra {

class ReportList;

// Operator administration: adding and deleting operators and setting their permissions.
class OperatorsScreen : public ScreenDialog {
    Q_OBJECT
public:
    OperatorsScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ListView1Click();

protected:
    void FormShow() override;

private:
    struct PermissionBox {
        QCheckBox* box;
        QString code;
    };

    void reloadList();
    void clearFields();
    // Shows the refusal, empties code and name, and puts the focus on the code.
    void refuse(const QString& message);

    ReportList* ListView1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLabel* Label3;
    QList<PermissionBox> m_boxes;
    // The operator whose row was clicked last in this showing; empty when none.
    QString m_selected;
};

}  // namespace velstra
