/*
 * Runs the till's card settlement on screen. settleCardSale is called inside runAction, so a
 * database error is shown and becomes a Failed result. A sale refused for want of balance may
 * lead, for an operator holding both rights, to a question, the cash dialog through takeCash and a
 * second settlement that carries the top-up. Once the sale is recorded, the printouts go out, the
 * SMS notice is started in the background and the outcome message is shown. The notice sender
 * holds the gateway through a QPointer, so a gateway that is gone sends nothing.
 */
#include "sales/card_settlement_ui.h"

#include "devices/print_backend_ui.h"

#include <QPointer>
#include <QWidget>

namespace velstra {

SmsCall* sendSaleNotice(const ScreenContext& ctx, QWidget* parent, SmsGateway& gateway,
                        const QString& phone, const QString& text) {
    const SessionValues& session = ctx.app.session;
    gateway.setSettings(SmsGatewaySettings::fromConfig(ctx.app.config));
    SmsCall* call = gateway.start(
        Service1Soap::SendMessages(session.dxzh, session.dxmm, phone, text, QString()));
    // The slot runs after this function has returned, so the context is captured by pointer and
    // the parent through a QPointer. If the parent widget is gone by then, owner.data() is null
    // when the failure is shown. Using the call as the connection's context drops the slot
    // together with the call.
    const ScreenContext* context = &ctx;
    QPointer<QWidget> owner(parent);
    QObject::connect(call, &SmsCall::finished, call, [context, owner](const SmsReply& reply) {
        // Only an ok reply with a result of at least three characters counts as sent. An ok reply
        // with a shorter result is still reported, but with no reason line.
        if (reply.ok() && reply.result.size() >= 3) {
            return;
        }
        QString message = QStringLiteral("短信发送失败!");
        if (!reply.ok()) {
            message += QLatin1Char('\n') + reply.errorText;
        }
        context->say(owner.data(), message);
    });
    return call;
}

SendSaleNotice saleNoticeSender(const ScreenContext& ctx, QWidget* parent, SmsGateway& gateway) {
    // The returned function checks this pointer on every notice, so once the gateway has been
    // destroyed it does nothing. ctx is captured by reference and must outlive the function.
    QPointer<SmsGateway> client(&gateway);
    return [&ctx, parent, client](const QString& phone, const QString& text) {
        if (client) {
            sendSaleNotice(ctx, parent, *client, phone, text);
        }
    };
}

namespace {

CardSettlement failed() {
    CardSettlement result;
    result.outcome = CardSaleOutcome::Failed;
    return result;
}

}  // namespace

CardSettlement runCardSettlement(const ScreenContext& ctx, QWidget* parent,
                                 const CardSale& tillSale, const SendSaleNotice& sendNotice,
                                 const TakeCash& takeCash) {
    // This is a copy because the top-up is set on it before the second settlement, and the
    // printouts and the notice are then built from the sale that was actually settled.
    CardSale sale = tillSale;
    CardSettlement result;
    if (!ctx.runAction(parent, [&] { result = settleCardSale(ctx.app.dm, sale); })) {
        return failed();
    }
    // Without takeCash, the refusal is shown below just as it stands.
    if (result.outcome == CardSaleOutcome::InsufficientBalance && takeCash) {
        bool mayTake = false;
        if (!ctx.runAction(parent, [&] {
                mayTake = mayTakeDifferenceInCash(ctx.app.dm, sale.operatorCode);
            })) {
            return failed();
        }
        if (mayTake) {
            // No statement is open and no row locked while the operator answers
            // and counts the cash: the settlement below locks the card again and
            // refuses when its balance is no longer the one offered.
            std::optional<CashPayment> cash;
            if (ctx.ask(parent, differenceQuestion(result))) {
                cash = takeCash(differenceToTake(result));
            }
            if (!cash) {
                result.outcome = CardSaleOutcome::Declined;
                return result;
            }
            // The offer is pinned to the balance the first settlement found. For example, with
            // 30.00 on the card and a total of 50.00, 20.00 is taken and 30.00 is offered. If the
            // locked row now holds another balance, the result is BalanceChanged, which is shown
            // below.
            sale.topUp = CashTopUp{result.balanceBefore, *cash};
            if (!ctx.runAction(parent, [&] { result = settleCardSale(ctx.app.dm, sale); })) {
                return failed();
            }
        }
    }
    // Every outcome except Declined reaches this point. RecordedEarlier and Unconfirmed are shown
    // here too, with no printouts and no notice.
    if (!result.recorded()) {
        ctx.say(parent, result.message());
        return result;
    }
    const QList<Printout> printouts = cardSettlementPrintouts(sale, result, ctx.app.session);
    // The drawer opens only when cash was taken for the difference.
    if (result.topUp) {
        printAndOpenDrawer(ctx, parent, printouts);
    } else {
        printAndReport(ctx, parent, printouts);
    }
    // The notice goes only when xfdx is on and a sender was given. It is started before "消费成功" is
    // shown.
    if (isOn(ctx.app.session.xfdx) && sendNotice) {
        sendNotice(result.phone, saleNoticeText(sale, result));
    }
    ctx.say(parent, result.message());
    return result;
}

}  // namespace velstra
