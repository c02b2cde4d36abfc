#pragma once

#include "reports/report_screen_ui.h"

namespace velstra {

// Points details: points earned on card sales, bonus and free points by card,
// unit, kind and operator.
class TForm_jfmx : public ReportScreen {
    Q_OBJECT
public:
    explicit TForm_jfmx(ScreenContext& ctx, QWidget* parent = nullptr);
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
