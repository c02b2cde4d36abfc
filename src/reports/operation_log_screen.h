#pragma once

#include "lists/report_screen_ui.h"

namespace velstra {

// Operation log: the log of logins, whole or for one operator.
class OperationLogScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit OperationLogScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;

private:
    QComboBox* czy;
};

}  // namespace velstra
