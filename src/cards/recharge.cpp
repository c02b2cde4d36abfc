#include "cards/recharge.h"

#include "core/helpers.h"
#include "cards/card_book.h"

namespace velstra {

std::optional<RechargeBalances> rechargeCard(DbSession& dm, const Recharge& recharge) {
    // The new balance is worked out by the server from the row as it stands,
    // which the change locks: a sale booked on another workstation since the
    // card was looked up is kept.
    CardChange change;
    change.number = recharge.number;
    change.credit = recharge.amount + recharge.bonus;
    const QString what = QStringLiteral("本次充值");
    const QString howToCheck =
        QStringLiteral("连接恢复后在“存款明细表”中查看这张卡今天的充值，没有这笔充值再重新充值。");
    const auto recorded = [&] {
        return depositRecorded(dm, recharge.number, recharge.amount, kRechargeDeposit, recharge.operatorCode,
                               recharge.now);
    };
    const std::vector<BatchStatement> ledgerRows = {
        depositStatement(recharge.number, recharge.amount, kRechargeDeposit, recharge.operatorCode, recharge.now),
        depositStatement(recharge.number, recharge.bonus, kRechargeBonus, recharge.operatorCode, recharge.now)};
    RechargeBalances balances;

    if (dm.engine() == Engine::PostgreSQL && dm.roundTripSavings()) {
        // One round trip: the change, the row read back, a check that stops
        // the batch when no row was changed (no such card), the ledger rows
        // and the commit.
        std::vector<BatchStatement> batch = cardChangeStatements(change);
        batch.push_back(cardChangedCheck(recharge.number));
        batch.insert(batch.end(), ledgerRows.begin(), ledgerRows.end());
        const std::optional<DbSession::FinalBatch> sent =
            runWholeTransaction(dm, batch, recorded, what, howToCheck);
        if (!sent) {
            // In the books, its answer lost: the balance as the card has it
            // now, this recharge's unless another action changed it since.
            const std::optional<CardRecord> card = findCard(dm, recharge.number);
            balances.next = card ? card->balance : change.credit;
            balances.previous = balances.next - change.credit;
            return balances;
        }
        if (sent->answers.size() < 2) {
            throw DbError(sent->error);
        }
        const CardChangeOutcome changed = cardChangeOutcome(sent->answers[0], sent->answers[1]);
        if (!changed.changed || !changed.card) {
            return std::nullopt;  // the check stopped the batch: nothing written
        }
        if (sent->failedAt) {
            throw DbError(sent->error);
        }
        balances.next = changed.card->balance;
        balances.previous = balances.next - change.credit;
        return balances;
    }

    // Elsewhere one step for the change, one for the ledger rows and the commit.
    Transaction transaction(dm, DbSession::Begin::WithFirstStatement);
    const std::vector<BatchAnswer> answers = dm.runBatch(cardChangeStatements(change));
    const CardChangeOutcome changed = cardChangeOutcome(answers[0], answers[1]);
    if (!changed.changed || !changed.card) {
        return std::nullopt;
    }
    balances.next = changed.card->balance;
    balances.previous = balances.next - change.credit;
    for (const BatchStatement& row : ledgerRows) {
        runWrite(dm, row);
    }
    commitAndConfirm(transaction, dm, recorded, what, howToCheck);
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
