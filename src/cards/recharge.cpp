#include "cards/recharge.h"

#include "core/helpers.h"
#include "cards/card_book.h"

namespace velstra {

std::optional<RechargeBalances> rechargeCard(DbSession& dm, const Recharge& recharge) {
    Transaction transaction(dm);
    // No other workstation changes the balance between the read below and the update.
    if (!lockCardRow(dm, recharge.number)) {
        return std::nullopt;
    }
    const std::optional<CardRecord> card = findCard(dm, recharge.number);
    if (!card) {
        return std::nullopt;
    }
    RechargeBalances balances;
    balances.previous = card->balance;
    balances.next = rechargedBalance(card->balance, recharge.amount, recharge.bonus);

    insertDeposit(dm, recharge.number, recharge.amount, kRechargeDeposit, recharge.operatorCode,
                  recharge.now);
    insertDeposit(dm, recharge.number, recharge.bonus, kRechargeBonus, recharge.operatorCode,
                  recharge.now);
    // With the ledger rows and the commit, in one round trip.
    setCardBalance(dm, recharge.number, balances.next, Send::WithCommit);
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
