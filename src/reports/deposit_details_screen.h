#pragma once

#include "reports/report_screen_ui.h"

namespace velstra {

// Deposit details: issue amounts, recharges and their bonuses by card, unit,
// kind and operator.
class TForm_ckmxb : public ReportScreen {
    Q_OBJECT
public:
    explicit TForm_ckmxb(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;

private:
    QLineEdit* Edit1;
    QComboBox* dw;
    QComboBox* lb;
    QComboBox* czy;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
};

}  // namespace velstra
