#pragma once

#include "lists/report_screen_ui.h"

namespace velstra {

class ReportList;

// Card consumption details: the card sales of a period, with the lines and the
// points of the clicked sale.
class CardSalesScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit CardSalesScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;
    void ListView1Click();

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;

private:
    QLineEdit* Edit3;
    QComboBox* dw;
    QComboBox* czy;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    ReportList* ListView2;
    ReportList* ListView3;
};

}  // namespace velstra
