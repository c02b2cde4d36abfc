/*
 * Records a cash sale and turns its outcome into the operator's message. recordCashSale first
 * looks for an earlier, unconfirmed attempt at the same sale. It then refuses an empty basket,
 * nothing due or a negative change. Otherwise it writes the header and one row per basket line in
 * one transaction, under the serial it claims. When the answer to the commit is lost, the header
 * is looked up by every column to decide between recorded, not recorded (thrown as DbError) and
 * unconfirmed. cashSettlementPrintouts rebuilds the till's text from the serial actually used.
 */
#include "sales/cash_sale.h"

#include "sales/sale_records.h"

namespace velstra {

QString cashSaleMessage(CashSaleOutcome outcome) {
    switch (outcome) {
        case CashSaleOutcome::Recorded:
            return QStringLiteral("收款成功");
        case CashSaleOutcome::NothingDue:
            return QStringLiteral("应收金额不能小于等于零");
        case CashSaleOutcome::Unconfirmed:
            // The second text tells the operator that a later Enter looks the sale up first, which
            // recordCashSale does through unconfirmedSerial.
            return unconfirmedAfterLostLinkText(
                QStringLiteral("这笔现金消费"),
                QStringLiteral("连接恢复后再按回车，程序会先查明这笔消费是否已经记账，"
                               "已记账的不会再记一次。"));
        case CashSaleOutcome::RecordedEarlier:
            return QStringLiteral("连接恢复后查明：上次收款已经记账，这次没有重复记账。");
        // NegativeChange leaves the switch and reaches the final return. That return also answers
        // any value the switch does not list.
        case CashSaleOutcome::NegativeChange:
            break;
    }
    return QStringLiteral("找零金额不能小于零");
}

namespace {

// Whether this cash sale is in the books under that serial. A serial left free
// by a sale that was not recorded may be taken by another till's sale at once,
// so the header must be this sale's in every column: amounts, time, operator.
bool cashSaleRecorded(DbSession& dm, const QString& serial, const CashSale& sale,
                      const QDateTime& when) {
    // The payment is worked out here in the same way as for the insert, so the change matched is
    // the one that was written. For example, a due of 9.4905 with 10.00 tendered gives a change of
    // 0.51.
    const CashPayment payment = sale.payment();
    // The lookup runs on dm.secondary, apart from dm.primary, which holds the inserts.
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral("select * from xianjxiaofmingx where liushh=:a and ysje=:b and skje=:c "
                            "and zlje=:d and sj=:e and caozhyuandaim=:f"));
    q.bindText(QStringLiteral("a"), serial);
    q.bindMoney(QStringLiteral("b"), payment.due);
    q.bindMoney(QStringLiteral("c"), payment.tendered);
    q.bindMoney(QStringLiteral("d"), payment.change);
    q.bindDateTime(QStringLiteral("e"), when);
    q.bindText(QStringLiteral("f"), sale.operatorCode);
    return q.exists();
}

}  // namespace

CashSettlement recordCashSale(DbSession& dm, const CashSale& sale) {
    CashSettlement result;
    // The earlier attempt is matched at its own time, unconfirmedAt, not at now. When it is found,
    // nothing is checked or written again.
    if (!sale.unconfirmedSerial.isEmpty() && cashSaleRecorded(dm, sale.unconfirmedSerial, sale, sale.unconfirmedAt)) {
        result.serialNumber = sale.unconfirmedSerial;
        result.outcome = CashSaleOutcome::RecordedEarlier;
        return result;
    }
    const CashPayment payment = sale.payment();
    // A due of 0 or below, or an empty basket, is refused before any transaction opens.
    if (sale.basket.isEmpty() || payment.due <= Money()) {
        result.outcome = CashSaleOutcome::NothingDue;
        return result;
    }
    if (payment.change.isNegative()) {
        result.outcome = CashSaleOutcome::NegativeChange;
        return result;
    }
    // Everything from claiming the serial to the commit belongs to this transaction. A statement
    // that throws leaves the scope before the commit.
    Transaction tx(dm);
    // The serial the rows carry is reported back in result, because it may differ from the till's
    // serial.
    result.serialNumber = claimSerialNumber(dm, sale.serialNumber);
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                            "values (:a1,:a2,:a3,:a4,:a5,:a6)"));
    q.bindText(QStringLiteral("a1"), result.serialNumber);
    q.bindMoney(QStringLiteral("a2"), payment.due);
    q.bindMoney(QStringLiteral("a3"), payment.tendered);
    q.bindMoney(QStringLiteral("a4"), payment.change);
    q.bindDateTime(QStringLiteral("a5"), sale.now);
    q.bindText(QStringLiteral("a6"), sale.operatorCode);
    q.exec();
    for (const BasketLineText& line : sale.basket) {
        // The SQL is set again for each line because the statement is reused. bindBasketLine fills
        // in the line's own parameters.
        q.setSql(QStringLiteral("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,"
                                "zhje) values (:a1,:a3,:a4,:a5,:a6,:a7)"));
        q.bindText(QStringLiteral("a1"), result.serialNumber);
        bindBasketLine(q, line);
        q.exec();
    }
    try {
        tx.commit();
    } catch (const CommitOutcomeUnknown&) {
        const std::optional<bool> recorded =
            confirmCommit(dm, [&] { return cashSaleRecorded(dm, result.serialNumber, sale, sale.now); });
        if (!recorded) {
            // The claimed serial stays in result, so the dialog can keep it for the next Enter to
            // look up.
            result.outcome = CashSaleOutcome::Unconfirmed;
            return result;
        }
        if (!*recorded) {
            throw DbError(notRecordedAfterLostLinkText(QStringLiteral("这笔现金消费")));
        }
    }
    return result;
}

QList<Printout> cashSettlementPrintouts(const CashSale& sale, const CashSettlement& settlement,
                                        const QString& total, const SessionValues& session) {
    // Only the serial, total and basket are filled in. The amounts come from sale.payment(), so
    // the printouts show the rounded change that was stored.
    TillSaleText text;
    text.serialNumber = settlement.serialNumber;
    text.total = total;
    text.basket = sale.basket;
    return cashSalePrintouts(text, sale.payment(), session, sale.now);
}

}  // namespace velstra
