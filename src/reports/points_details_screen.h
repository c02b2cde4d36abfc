#pragma once

#include "reports/member_ledger_screen.h"

namespace velstra {

// Points details: points earned on card sales, bonus and free points by card,
// unit, kind and operator.
class PointsDetailsScreen : public MemberLedgerScreen {
    Q_OBJECT
public:
    explicit PointsDetailsScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    ExportSettings exportSettings() const override;
};

}  // namespace velstra
