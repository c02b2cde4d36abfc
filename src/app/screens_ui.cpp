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

void registerScreens(TForm_main& window) {
    window.registerScreen(QStringLiteral("N3_1"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_czygl(c, p); });
    window.registerScreen(QStringLiteral("N3_3"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_passchang(c, p); });
    window.registerScreen(QStringLiteral("N3_2"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_yhxxsz(c, p); });
    window.registerScreen(QStringLiteral("N3_4"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_csh(c, p); });
    window.registerScreen(QStringLiteral("N2_4"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_dwxxb(c, p); });
    window.registerScreen(QStringLiteral("N2_5"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_xfxmxxb(c, p); });
    // Member cards: issue, recharge, reissue, loss, unlock, payment password.
    window.registerScreen(QStringLiteral("N1_1"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_fxxk(c, p); });
    window.registerScreen(QStringLiteral("N1_2"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_kcz(c, p); });
    window.registerScreen(QStringLiteral("N1_3"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_kbb(c, p); });
    window.registerScreen(QStringLiteral("N1_4"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_kgs(c, p); });
    window.registerScreen(QStringLiteral("N1_5"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_kjg(c, p); });
    window.registerScreen(QStringLiteral("N1_7"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_zfmmxg(c, p); });
    // Member register, with points redemption, member SMS and the member edit.
    window.registerScreen(QStringLiteral("N2_1"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_znkxxb(c, p); });

    // Reports (数据管理).
    window.registerScreen(QStringLiteral("N2_2"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_ckmxb(c, p); });
    window.registerScreen(QStringLiteral("N2_3"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_xfmxb(c, p); });
    window.registerScreen(QStringLiteral("N2_6"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_czyxxb(c, p); });
    window.registerScreen(QStringLiteral("N2_7"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_xfxxls(c, p); });
    window.registerScreen(QStringLiteral("N2_8"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_jfmx(c, p); });
    window.registerScreen(QStringLiteral("N2_9"),
                          [](ScreenContext& c, QWidget* p) { return new Tf_xjxfmxb(c, p); });
    window.registerScreen(QStringLiteral("N2_10"),
                          [](ScreenContext& c, QWidget* p) { return new Tf_xjxfxxlsb(c, p); });
    window.registerScreen(QStringLiteral("N2_11"),
                          [](ScreenContext& c, QWidget* p) { return new Tf_yyhzb(c, p); });

    // The till.
    window.registerScreen(QStringLiteral("N1_6"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_skxf(c, p); });
    // Sales: free points.
    window.registerScreen(QStringLiteral("N1_8"),
                          [](ScreenContext& c, QWidget* p) { return new TForm_zyjf(c, p); });
}

}  // namespace velstra
