#pragma once
// What the till runs for "储值卡结算", between disabling its buttons and
// enabling them again.

#include "ui/screen_context_ui.h"
#include "sales/card_settlement.h"
#include "devices/sms_gateway.h"

#include <functional>
#include <optional>

class QWidget;

namespace velstra {

// Hands the SMS notice to the gateway client, which sends it in the background;
// the till does not wait for the reply.
using SendSaleNotice = std::function<void(const QString& phone, const QString& text)>;

// Sends the sale notice through the gateway (account dxzh and dxmm, no send
// time) in the background and returns at once. When the reply comes back
// shorter than 3 characters, or the call fails, the operator is told
// "短信发送失败!", with the failure's reason on the next line when there is one.
SmsCall* sendSaleNotice(const ScreenContext& ctx, QWidget* parent, SmsGateway& gateway,
                        const QString& phone, const QString& text);
// The notice sender the till hands to runCardSettlement.
SendSaleNotice saleNoticeSender(const ScreenContext& ctx, QWidget* parent, SmsGateway& gateway);

// Takes the difference a card lacks in cash: the cash dialog for that due.
// The tender and the change, or nothing when the dialog was closed.
using TakeCash = std::function<std::optional<CashPayment>(Money difference)>;

// Records the sale; a refusal or a database error is shown and nothing is
// written. Once recorded: the printouts by their switches (a failed one is told,
// the sale stays recorded), the SMS notice when xfdx is "1", then "消费成功".
// Returns what was written; when recorded() the till clears itself and takes a
// new serial.
//
// 差额现金补足: given takeCash, a sale refused for want of balance is offered
// to an operator holding 营业收款 and 卡充值 as a question naming the
// difference; on Yes takeCash takes it, and the sale is settled again with the
// top-up against the balance the offer named. No, a closed cash dialog or an
// operator without those rights writes nothing (the last is told the refusal
// as without takeCash). A sale paid partly in cash opens the cash drawer.
CardSettlement runCardSettlement(const ScreenContext& ctx, QWidget* parent, const CardSale& sale,
                                 const SendSaleNotice& sendNotice, const TakeCash& takeCash = {});

}  // namespace velstra
