#include "cards/recharge.h"

#include "core/helpers.h"
#include "cards/card_book.h"

namespace velstra {

std::optional<RechargeBalances> rechargeCard(DbSession& dm, const Recharge& recharge) {
    // The new balance is worked out by the server from the row as it stands,
    // which the change locks: a sale booked on another workstation since the
    // card was looked up is kept. One round trip for it, one for the ledger
    // rows and the commit.
    Transaction transaction(dm, DbSession::Begin::WithFirstStatement);
    CardChange change;
    change.number = recharge.number;
    change.credit = recharge.amount + recharge.bonus;
    const std::vector<BatchAnswer> answers = dm.runBatch(cardChangeStatements(change));
    const CardChangeOutcome changed = cardChangeOutcome(answers[0], answers[1]);
    if (!changed.changed || !changed.card) {
        return std::nullopt;
    }
    RechargeBalances balances;
    balances.next = changed.card->balance;
    balances.previous = balances.next - change.credit;

    insertDeposit(dm, recharge.number, recharge.amount, kRechargeDeposit, recharge.operatorCode,
                  recharge.now);
    insertDeposit(dm, recharge.number, recharge.bonus, kRechargeBonus, recharge.operatorCode,
                  recharge.now);
    commitAndConfirm(
        transaction, dm,
        [&] {
            return depositRecorded(dm, recharge.number, recharge.amount, kRechargeDeposit,
                                   recharge.operatorCode, recharge.now);
        },
        QStringLiteral("本次充值"),
        QStringLiteral("连接恢复后在“存款明细表”中查看这张卡今天的充值，没有这笔充值再重新充值。"));
    return balances;
}

RechargeText rechargeText(const CardRecord& card, const Recharge& recharge,
                          const RechargeBalances& balances) {
    RechargeText text;
    text.cardNumber = card.number;
    text.name = card.name;
    text.unit = card.unit;
    text.address = card.address;
    text.phone = card.phone;
    text.cardState = card.state;
    text.points = card.points;
    text.birthMonth = card.birthMonth();
    text.birthDay = card.birthDay();
    text.previousBalance = balances.previous.text();
    text.newBalance = balances.next.text();
    text.amount = recharge.amount;
    text.bonus = recharge.bonus;
    return text;
}

}  // namespace velstra
