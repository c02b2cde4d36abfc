#include "sales/card_settlement_ui.h"

#include "sales/print_backend_ui.h"

namespace velstra {

CardSettlement runCardSettlement(const ScreenContext& ctx, QWidget* parent, const CardSale& sale,
                                 const SendSaleNotice& sendNotice) {
    CardSettlement result;
    if (!ctx.runAction(parent, [&] { result = settleCardSale(ctx.app.dm, sale); })) {
        result = CardSettlement{};
        result.outcome = CardSaleOutcome::Failed;
        return result;
    }
    if (!result.recorded()) {
        ctx.say(parent, result.message());
        return result;
    }
    printAndReport(ctx, parent, cardSettlementPrintouts(sale, result, ctx.app.session));
    if (isOn(ctx.app.session.xfdx) && sendNotice) {
        sendNotice(result.phone, saleNoticeText(sale, result));
    }
    ctx.say(parent, result.message());
    return result;
}

}  // namespace velstra
