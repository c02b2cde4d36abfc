// The screens behind the main window's menu entries.

#include "admin/data_init_screen.h"
#include "app/main_window_screen.h"
#include "admin/operators_screen.h"
#include "app/password_screen.h"
#include "app/settings_screen.h"
#include "cards/card_issue_screen.h"
#include "cards/card_loss_screen.h"
#include "cards/card_reissue_screen.h"
#include "cards/member_register_screen.h"
#include "cards/payment_password_screen.h"
#include "cards/recharge_screen.h"
#include "cards/units_screen.h"
#include "sales/free_points_screen.h"
#include "reports/business_summary_screen.h"
#include "reports/card_sales_screen.h"
#include "reports/cash_sales_screen.h"
#include "reports/operation_log_screen.h"
#include "reports/deposit_details_screen.h"
#include "reports/journal_screen.h"
#include "reports/points_details_screen.h"
#include "sales/item_catalog_screen.h"
#include "sales/till_screen.h"

namespace velstra {

// Only factories are handed over here; no screen is built. Each factory passes on the context and
// parent it receives and returns a new screen on the heap. Qt deletes that screen with its parent
// when a parent is given. When and how often a factory runs is up to MainWindow::registerScreen's
// caller, not this function.
void registerScreens(MainWindow& window) {
    window.registerScreen(QStringLiteral("N3_1"),
                          [](ScreenContext& c, QWidget* p) { return new OperatorsScreen(c, p); });
    // The N3 keys are registered in the order 1, 3, 2, 4: operators, own password, settings, data
    // initialisation.
    window.registerScreen(QStringLiteral("N3_3"),
                          [](ScreenContext& c, QWidget* p) { return new PasswordChangeScreen(c, p); });
    window.registerScreen(QStringLiteral("N3_2"),
                          [](ScreenContext& c, QWidget* p) { return new SettingsScreen(c, p); });
    window.registerScreen(QStringLiteral("N3_4"),
                          [](ScreenContext& c, QWidget* p) { return new DataInitScreen(c, p); });
    // N2_4 and N2_5, the units and the item catalogue, are registered apart from the other N2 keys
    // further down.
    window.registerScreen(QStringLiteral("N2_4"),
                          [](ScreenContext& c, QWidget* p) { return new UnitsScreen(c, p); });
    window.registerScreen(QStringLiteral("N2_5"),
                          [](ScreenContext& c, QWidget* p) { return new ItemCatalogScreen(c, p); });
    // Member cards: issue, recharge, reissue, loss, unlock, payment password.
    window.registerScreen(QStringLiteral("N1_1"),
                          [](ScreenContext& c, QWidget* p) { return new CardIssueScreen(c, p); });
    // The card keys N1_1 to N1_5 and N1_7 are registered here. N1_6 and N1_8 follow at the end of
    // the function.
    window.registerScreen(QStringLiteral("N1_2"),
                          [](ScreenContext& c, QWidget* p) { return new RechargeScreen(c, p); });
    window.registerScreen(QStringLiteral("N1_3"),
                          [](ScreenContext& c, QWidget* p) { return new CardReissueScreen(c, p); });
    window.registerScreen(QStringLiteral("N1_4"),
                          [](ScreenContext& c, QWidget* p) { return new CardLossScreen(c, p); });
    // N1_5 is the one card entry whose screen, CardUnlockScreen, has no header of the same name
    // among the includes above.
    window.registerScreen(QStringLiteral("N1_5"),
                          [](ScreenContext& c, QWidget* p) { return new CardUnlockScreen(c, p); });
    window.registerScreen(QStringLiteral("N1_7"),
                          [](ScreenContext& c, QWidget* p) { return new PaymentPasswordScreen(c, p); });
    // Member register, with points redemption, member SMS and the member edit.
    window.registerScreen(QStringLiteral("N2_1"),
                          [](ScreenContext& c, QWidget* p) { return new MemberRegisterScreen(c, p); });

    // Reports (数据管理).
    window.registerScreen(QStringLiteral("N2_2"),
                          [](ScreenContext& c, QWidget* p) { return new DepositDetailsScreen(c, p); });
    // N2_2, N2_3 and N2_6 to N2_11 are reports, while N2_1 is the member register above.
    window.registerScreen(QStringLiteral("N2_3"),
                          [](ScreenContext& c, QWidget* p) { return new CardSalesScreen(c, p); });
    window.registerScreen(QStringLiteral("N2_6"),
                          [](ScreenContext& c, QWidget* p) { return new OperationLogScreen(c, p); });
    // N2_7 and N2_10 build two different journal screens, CardJournalScreen and CashJournalScreen,
    // under separate keys.
    window.registerScreen(QStringLiteral("N2_7"),
                          [](ScreenContext& c, QWidget* p) { return new CardJournalScreen(c, p); });
    window.registerScreen(QStringLiteral("N2_8"),
                          [](ScreenContext& c, QWidget* p) { return new PointsDetailsScreen(c, p); });
    window.registerScreen(QStringLiteral("N2_9"),
                          [](ScreenContext& c, QWidget* p) { return new CashSalesScreen(c, p); });
    window.registerScreen(QStringLiteral("N2_10"),
                          [](ScreenContext& c, QWidget* p) { return new CashJournalScreen(c, p); });
    // N2_11, the business summary, is the last N2 key.
    window.registerScreen(QStringLiteral("N2_11"),
                          [](ScreenContext& c, QWidget* p) { return new BusinessSummaryScreen(c, p); });

    // The till.
    window.registerScreen(QStringLiteral("N1_6"),
                          [](ScreenContext& c, QWidget* p) { return new TillScreen(c, p); });
    // Sales: free points.
    window.registerScreen(QStringLiteral("N1_8"),
                          [](ScreenContext& c, QWidget* p) { return new FreePointsScreen(c, p); });
}

}  // namespace velstra
