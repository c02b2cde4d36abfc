#pragma once

#include "reports/member_ledgers.h"
#include "lists/report_screen_ui.h"

#include <functional>

namespace velstra {

// What the deposit and points details share: a card number, unit, kind and
// operator filter over one member ledger, a row count and one total.
class MemberLedgerScreen : public ReportScreen {
    Q_OBJECT
public:
    using ReportScreen::ReportScreen;

protected:
    using LedgerQuery = std::function<LedgerTotals(ReportSessions, const MemberLedgerFilter&, ReportRows&,
                                                   const Progress&)>;
    void FormShow() override;
    // Runs the screen's query with the filters as they stand and shows the totals.
    void showLedger(const LedgerQuery& query, const std::function<QString(const LedgerTotals&)>& totalText);

    QLineEdit* Edit1 = nullptr;
    QComboBox* dw = nullptr;
    QComboBox* lb = nullptr;
    QComboBox* czy = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
};

}  // namespace velstra
