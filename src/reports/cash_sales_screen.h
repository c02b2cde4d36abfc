#pragma once

#include "lists/report_screen_ui.h"

namespace velstra {

class ReportList;

// Cash consumption details: the cash sales of a period with the lines of the
// clicked sale. Prepared once; it keeps its result across openings.
class CashSalesScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit CashSalesScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;
    void mxClick();

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;
    QStringList footerLines() const override;

private:
    bool m_prepared = false;
    QComboBox* czy;
    QLineEdit* jlsl;
    QLineEdit* jehj;
    ReportList* ls;
};

}  // namespace velstra
