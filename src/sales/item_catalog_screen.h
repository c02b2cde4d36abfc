#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velstra {

class MoneyEdit;
class ReportList;

// Item catalog: the consumption items of the till, added and deleted by code.
class ItemCatalogScreen : public ScreenDialog {
    Q_OBJECT
public:
    ItemCatalogScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();
    void ListView1Click();

protected:
    void FormShow() override;

private:
    void reloadList();
    void clearFields();
    // Shows the refusal, empties code and name, and puts the focus on the code.
    void refuse(const QString& message);

    ReportList* ListView1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    MoneyEdit* dj;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
