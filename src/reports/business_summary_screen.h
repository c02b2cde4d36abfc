#pragma once

#include "lists/report_screen_ui.h"

namespace velstra {

class TakingsChart;

// Business summary: deposits, card sales and cash sales of a period, per kind.
class BusinessSummaryScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit BusinessSummaryScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;
    QStringList footerLines() const override;

private:
    QComboBox* czy;
    TakingsChart* chart;
};

}  // namespace velstra
