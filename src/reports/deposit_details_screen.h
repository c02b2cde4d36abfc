#pragma once

#include "reports/member_ledger_screen.h"

namespace velstra {

// Deposit details: issue amounts, recharges and their bonuses by card, unit,
// kind and operator.
class DepositDetailsScreen : public MemberLedgerScreen {
    Q_OBJECT
public:
    explicit DepositDetailsScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    ExportSettings exportSettings() const override;
};

}  // namespace velstra
