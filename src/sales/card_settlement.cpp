#include "sales/card_settlement.h"

#include "core/helpers.h"
#include "core/permissions.h"
#include "cards/card_issue.h"
#include "sales/sale_records.h"

namespace velstra {

namespace {

// The refusal when the card's balance moved while the difference was taken in
// cash; between is the old and the new balance, when known.
QString balanceChangedText(const QString& between) {
    return QStringLiteral("收取现金期间卡余额有变动") + between +
           QStringLiteral("，本次没有记账。请把收取的现金退还顾客，再按“储值卡结算”重新结算。");
}

}  // namespace

QString cardSaleMessage(CardSaleOutcome outcome) {
    switch (outcome) {
        case CardSaleOutcome::Recorded:
            return QStringLiteral("消费成功");
        case CardSaleOutcome::NoCard:
            return QStringLiteral("请先刷卡");
        case CardSaleOutcome::ZeroTotal:
            return QStringLiteral("消费额为零，不能结帐");
        case CardSaleOutcome::CardNotIssued:
            return QStringLiteral("此卡未发行");
        case CardSaleOutcome::CardLost:
            return QStringLiteral("挂失卡不能消费");
        case CardSaleOutcome::Failed:
        case CardSaleOutcome::Declined:
            return QString();
        case CardSaleOutcome::BalanceChanged:
            return balanceChangedText(QString());
        case CardSaleOutcome::Unconfirmed:
            return unconfirmedAfterLostLinkText(
                QStringLiteral("本次消费"),
                QStringLiteral("连接恢复后再按“储值卡结算”，程序会先查明这笔消费是否已经记账，"
                               "已记账的不会再记一次。"));
        case CardSaleOutcome::RecordedEarlier:
            return QStringLiteral("连接恢复后查明：上次结算已经记账，这次没有重复记账。");
        case CardSaleOutcome::InsufficientBalance:
            break;
    }
    return QStringLiteral("卡余额不足，请充值");
}

QString CardSettlement::message() const {
    if (outcome == CardSaleOutcome::BalanceChanged && topUp) {
        return balanceChangedText(QStringLiteral("（原为") + topUp->balanceOffered.text() +
                                  QStringLiteral("元，现为") + balanceBefore.text() +
                                  QStringLiteral("元）"));
    }
    return cardSaleMessage(outcome);
}

bool mayTakeDifferenceInCash(DbSession& dm, const QString& operatorCode) {
    return hasPermission(dm, operatorCode, QStringLiteral("0106")) &&
           hasPermission(dm, operatorCode, QStringLiteral("0102"));
}

Money differenceToTake(const CardSettlement& refused) {
    return refused.total - refused.balanceBefore;
}

QString differenceQuestion(const CardSettlement& refused) {
    return QStringLiteral("卡余额不足：卡内余额") + refused.balanceBefore.fixed2() +
           QStringLiteral("元，本次消费") + refused.total.fixed2() + QStringLiteral("元，还差") +
           differenceToTake(refused).fixed2() +
           QStringLiteral("元。\n是否用现金补足差额？");
}

CardSale cardSaleOf(const TillSaleText& till, const QString& lookedUpCard,
                    const QString& operatorCode, const QDateTime& now) {
    CardSale sale;
    sale.lookedUpCard = lookedUpCard;
    sale.cardNumber = till.cardNumber;
    sale.basket = till.basket;
    sale.total = till.total;
    sale.earnedPoints = till.earnedPoints;
    sale.giftPoints = till.giftPoints;
    sale.serialNumber = till.serialNumber;
    sale.operatorCode = operatorCode;
    sale.now = now;
    return sale;
}

namespace {

// This card sale's header, when it is in the books: the serial it carries
// and the balance it left. A serial left free by a sale that was not
// recorded may be taken by another till's sale at once, so the header must
// be this sale's in every column it wrote: card, total, time (to the
// millisecond) and operator; and its serial, when known. A sale sent whole
// to the server learns its serial only from the answer, so after a lost
// answer it is found without it.
struct RecordedHeader {
    QString serial;
    Money balanceAfter;
};
std::optional<RecordedHeader> recordedHeader(DbSession& dm, const QString& serial, const CardSale& sale,
                                             const QDateTime& when) {
    Statement& q = dm.secondary;
    q.setSql(serial.isEmpty() ? QStringLiteral("select * from xiaofmingx where bianh=:b and xiaofe=:c "
                                               "and sj=:d and caozhyuandaim=:e")
                              : QStringLiteral("select * from xiaofmingx where liushh=:a and bianh=:b and xiaofe=:c "
                                               "and sj=:d and caozhyuandaim=:e"));
    if (!serial.isEmpty()) {
        q.bindText(QStringLiteral("a"), serial);
    }
    q.bindText(QStringLiteral("b"), sale.cardNumber);
    q.bindMoney(QStringLiteral("c"), moneyFromText(sale.total));
    q.bindDateTime(QStringLiteral("d"), when);
    q.bindText(QStringLiteral("e"), sale.operatorCode);
    q.open();
    std::optional<RecordedHeader> found;
    if (!q.isEmpty()) {
        found = RecordedHeader{q.text(QStringLiteral("liushh")), q.money(QStringLiteral("ye"))};
    }
    q.close();
    return found;
}

// The change of the card's row the sale makes: its debit, its points, and,
// with the difference taken in cash, that credit against the balance offered.
CardChange saleChange(const CardSale& sale, const CardSettlement& s) {
    CardChange change;
    change.number = sale.cardNumber;
    change.debit = s.total;
    change.points = s.earnedPoints + s.giftPoints;
    change.refuseLost = true;
    if (sale.topUp) {
        // The cash taken is the difference against the balance offered: the
        // card's row must still hold that balance, or the cash does not make
        // up the sale.
        change.credit = sale.topUp->cash.due;
        change.balanceMustBe = sale.topUp->balanceOffered;
        if (sale.topUp->balanceOffered + change.credit != s.total) {
            // Cash that does not make up exactly this sale with the balance
            // offered: a change no row can meet, the row only read.
            change.balanceMustBe = s.total - change.credit;
            change.debit = s.total + Money::fromUnits(1);
        }
    }
    return change;
}

// Fills s from the change and the card's row read back after it; false
// (the outcome set to the refusal) when the row was not changed.
bool takeChange(CardSettlement& s, const CardSale& sale, const CardChangeOutcome& changed) {
    if (!changed.card) {
        s.outcome = CardSaleOutcome::CardNotIssued;
        return false;
    }
    const CardRecord& card = *changed.card;
    s.memberName = card.name;
    s.phone = card.phone;
    if (!changed.changed) {
        s.balanceBefore = card.balance;
        s.pointsBefore = fieldInteger(card.points);
        s.outcome = card.state == kLostCard ? CardSaleOutcome::CardLost
                    : sale.topUp            ? CardSaleOutcome::BalanceChanged
                                            : CardSaleOutcome::InsufficientBalance;
        return false;
    }
    s.balanceAfter = card.balance;
    s.pointsAfter = fieldInteger(card.points);
    s.balanceBefore = s.balanceAfter + s.total - s.recharged();
    s.pointsBefore = s.pointsAfter - s.earnedPoints - s.giftPoints;
    return true;
}

// The sale's rows after the change of the card's row: the recharge of the
// cash taken, the header and lines, the points.
std::vector<BatchStatement> saleRowStatements(const CardSale& sale, const CardSettlement& s, SaleRowsFrom from) {
    std::vector<BatchStatement> rows;
    if (sale.topUp) {
        // A recharge without bonus, as 卡充值 writes it, before the sale it pays.
        rows.push_back(depositStatement(sale.cardNumber, s.recharged(), kRechargeDeposit, sale.operatorCode, sale.now));
        rows.push_back(depositStatement(sale.cardNumber, Money(), kRechargeBonus, sale.operatorCode, sale.now));
    }
    for (BatchStatement& row : cardSaleRowStatements(
             {s.serialNumber, sale.cardNumber, s.total, sale.now, sale.operatorCode, s.balanceAfter, sale.basket}, from)) {
        rows.push_back(std::move(row));
    }
    rows.push_back(pointsRowStatement({sale.cardNumber, s.earnedPoints, QStringLiteral("消费积分"),
                                       sale.operatorCode, sale.now, s.serialNumber},
                                      from));
    if (s.giftPoints > 0) {
        rows.push_back(pointsRowStatement({sale.cardNumber, s.giftPoints, QStringLiteral("赠送积分"),
                                           sale.operatorCode, sale.now, s.serialNumber},
                                          from));
    }
    return rows;
}

// PostgreSQL: the whole sale in one round trip. The card's row changed by the
// server and read back, the serial claimed by the server, the sale's rows
// under it and the commit go together; when the row was not changed the
// serial's statement stops the batch, nothing is written, and the refusal is
// read from the row (the rollback is one round trip more). Nothing when the
// serial takes more than the server's claim does: nothing was written, and the
// sale goes the other way.
std::optional<CardSettlement> settleInOneRoundTrip(DbSession& dm, const CardSale& sale, CardSettlement s) {
    std::vector<BatchStatement> batch = cardChangeStatements(saleChange(sale, s));
    for (BatchStatement& claim : serialClaimOnServerStatements(dm, sale.serialNumber, sale.cardNumber)) {
        batch.push_back(std::move(claim));
    }
    const size_t serialAt = batch.size() - 1;
    for (BatchStatement& row : saleRowStatements(sale, s, SaleRowsFrom::Server)) {
        batch.push_back(std::move(row));
    }
    // After a lost answer the sale's own header says whether it was recorded,
    // with its serial and the balance it left.
    std::optional<RecordedHeader> header;
    std::optional<DbSession::FinalBatch> sent;
    try {
        sent = runWholeTransaction(
            dm, batch,
            [&] {
                header = recordedHeader(dm, QString(), sale, sale.now);
                return header.has_value();
            },
            QStringLiteral("本次消费"), QString());
    } catch (const CommitOutcomeUnknown&) {
        s.outcome = CardSaleOutcome::Unconfirmed;
        return s;
    }
    if (!sent) {
        s.serialNumber = header->serial;
        s.balanceAfter = header->balanceAfter;
        s.balanceBefore = s.balanceAfter + s.total - s.recharged();
        // The points as the card has them now: those this sale left, unless
        // another action changed them in the seconds since.
        if (const std::optional<CardRecord> card = findCard(dm, sale.cardNumber)) {
            s.memberName = card->name;
            s.phone = card->phone;
            s.pointsAfter = fieldInteger(card->points);
            s.pointsBefore = s.pointsAfter - s.earnedPoints - s.giftPoints;
        }
        s.outcome = CardSaleOutcome::Recorded;
        return s;
    }
    if (sent->answers.size() < 2) {
        throw DbError(sent->error);
    }
    if (!takeChange(s, sale, cardChangeOutcome(sent->answers[0], sent->answers[1]))) {
        return s;  // refused: the serial's statement stopped the batch
    }
    if (!sent->failedAt) {
        s.serialNumber = sent->answers[serialAt].rows.first(QStringLiteral("liushh")).toString();
        s.outcome = CardSaleOutcome::Recorded;
        return s;
    }
    if (*sent->failedAt == serialAt) {
        return std::nullopt;  // no serial of the usual form
    }
    throw DbError(sent->error);
}

// The sale in two round trips: the card's row changed by the server and read
// back, with the serial lock and the claim's reads; then the rows of the sale
// and the commit.
CardSettlement settleInTwoRoundTrips(DbSession& dm, const CardSale& sale, CardSettlement s) {
    Transaction tx(dm, DbSession::Begin::WithFirstStatement);
    std::vector<BatchStatement> batch = cardChangeStatements(saleChange(sale, s));
    const size_t changeStatements = batch.size();
    for (BatchStatement& claim : serialClaimStatements(dm, sale.serialNumber)) {
        batch.push_back(std::move(claim));
    }
    const std::vector<BatchAnswer> answers = dm.runBatch(batch);
    if (!takeChange(s, sale, cardChangeOutcome(answers[0], answers[1]))) {
        return s;
    }
    s.serialNumber = claimedSerial(
        dm, sale.serialNumber,
        std::vector<BatchAnswer>(answers.begin() + static_cast<std::ptrdiff_t>(changeStatements), answers.end()));
    for (const BatchStatement& row : saleRowStatements(sale, s, SaleRowsFrom::Bound)) {
        runWrite(dm, row);
    }

    try {
        tx.commit();
    } catch (const CommitOutcomeUnknown&) {
        // The commit went out and its answer never came: the sale's own header
        // says whether it was recorded.
        const std::optional<bool> recorded = confirmCommit(
            dm, [&] { return recordedHeader(dm, s.serialNumber, sale, sale.now).has_value(); });
        if (!recorded) {
            s.outcome = CardSaleOutcome::Unconfirmed;
            return s;
        }
        if (!*recorded) {
            throw DbError(notRecordedAfterLostLinkText(QStringLiteral("本次消费")));
        }
    }
    s.outcome = CardSaleOutcome::Recorded;
    return s;
}

}  // namespace

CardSettlement settleCardSale(DbSession& dm, const CardSale& sale) {
    CardSettlement s;
    s.cardNumber = sale.cardNumber;
    // The till's total, worked out exactly from its lines; a basket without
    // lines has nothing to settle, whatever the total field says.
    s.total = moneyFromText(sale.total);
    s.earnedPoints = fieldInteger(sale.earnedPoints);
    s.giftPoints = fieldInteger(sale.giftPoints);
    // A number typed without Enter after another card's lookup is not the card on screen.
    if (sale.cardNumber.isEmpty() || sale.cardNumber != sale.lookedUpCard) {
        s.outcome = CardSaleOutcome::NoCard;
        return s;
    }
    // An earlier press whose outcome could not be found out: its serial is
    // not known when the link broke before the server's answer came.
    if (sale.unconfirmedAt.isValid()) {
        if (const std::optional<RecordedHeader> earlier =
                recordedHeader(dm, sale.unconfirmedSerial, sale, sale.unconfirmedAt)) {
            s.serialNumber = earlier->serial;
            s.outcome = CardSaleOutcome::RecordedEarlier;
            return s;
        }
    }
    if (sale.basket.isEmpty() || s.total.isZero()) {
        s.outcome = CardSaleOutcome::ZeroTotal;
        return s;
    }
    s.topUp = sale.topUp;
    if (dm.engine() == Engine::PostgreSQL && dm.roundTripSavings()) {
        if (std::optional<CardSettlement> done = settleInOneRoundTrip(dm, sale, s)) {
            return *done;
        }
    }
    return settleInTwoRoundTrips(dm, sale, s);
}

QString saleNoticeText(const CardSale& sale, const CardSettlement& s) {
    return QStringLiteral("您尾号") + s.cardNumber.mid(7, 3) + QStringLiteral("会员卡") +
           timeToText(sale.now.time()) + QStringLiteral("消费") + sale.total +
           QStringLiteral("元,") + QStringLiteral("卡余额") + s.balanceAfter.text() +
           QStringLiteral("元.") + QStringLiteral("本次消费获得积分") +
           QString::number(s.earnedPoints) + QStringLiteral(",赠送积分") +
           QString::number(s.giftPoints) + QStringLiteral("当前总积分") +
           QString::number(s.pointsAfter) + QStringLiteral(".谢谢!欢迎下次光临");
}

TillSaleText recordedSaleText(const CardSale& sale, const CardSettlement& s) {
    TillSaleText text;
    text.serialNumber = s.serialNumber;
    text.total = sale.total;
    text.basket = sale.basket;
    text.cardNumber = s.cardNumber;
    text.memberName = s.memberName;
    text.cardBalance = s.balanceBefore.text();
    text.earnedPoints = QString::number(s.earnedPoints);
    text.giftPoints = QString::number(s.giftPoints);
    text.pointsBalance = QString::number(s.pointsBefore);
    if (s.topUp) {
        text.cardAndCash = CardAndCash{s.balanceBefore, s.topUp->cash};
    }
    return text;
}

QList<Printout> cardSettlementPrintouts(const CardSale& sale, const CardSettlement& settlement,
                                        const SessionValues& session) {
    return cardSalePrintouts(recordedSaleText(sale, settlement), session, sale.now);
}

}  // namespace velstra
