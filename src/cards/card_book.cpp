/*
 * Reads and writes member card rows (huiyjibxinx) and the deposit, points, redemption and sale
 * ledgers. Every call reuses either dm.primary or dm.secondary, so each setSql replaces whatever
 * that statement last held. Two styles sit side by side. Some calls bind and execute at once.
 * Builders instead return a BatchStatement (SQL plus a name-to-value map) for DbSession batches,
 * which runWrite can also run one at a time. The balance-change path sends a conditional update,
 * whose arithmetic the server does in ten-thousandths of a yuan, followed by a read of the row.
 * cardChangeOutcome then turns those two answers into a changed flag and the card row.
 */
#include "cards/card_book.h"

namespace velstra {

namespace {

// Copies the columns into fields by name. Balance and opening date go through the Statement's
// money and date readers. Points stay text.
CardRecord readCard(const Statement& q) {
    CardRecord card;
    card.number = q.text(QStringLiteral("bianh"));
    card.name = q.text(QStringLiteral("xingm"));
    card.phone = q.text(QStringLiteral("dianhhaom"));
    card.address = q.text(QStringLiteral("danwdizh"));
    card.unit = q.text(QStringLiteral("damwmingch"));
    card.balance = q.money(QStringLiteral("kaye"));
    card.paymentPassword = q.text(QStringLiteral("zhifmim"));
    card.remark = q.text(QStringLiteral("beizh"));
    card.openedOn = q.dateTime(QStringLiteral("kaikriq"));
    card.state = q.text(QStringLiteral("kazhtaidaim"));
    card.points = q.text(QStringLiteral("jfye"));
    card.birthday = q.text(QStringLiteral("hysr"));
    return card;
}

}  // namespace

// An empty result gives nullopt. The statement is closed before returning, so the shared primary
// statement is left free for the next caller.
std::optional<CardRecord> findCard(DbSession& dm, const QString& number) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), number);
    q.open();
    std::optional<CardRecord> card;
    if (!q.isEmpty()) {
        card = readCard(q);
    }
    q.close();
    return card;
}

// Same lookup as findCard, but only asks whether a row exists, without reading any fields.
bool cardIssued(DbSession& dm, const QString& number) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), number);
    return q.exists();
}

namespace {

// A text value as Statement::bindText binds it: never SQL NULL.
QVariant textValue(const QString& value) { return value.isNull() ? QString(QLatin1String("")) : value; }

}  // namespace

// Every batch-form write runs on the secondary statement, with its parameters bound from the map
// by name.
void runWrite(DbSession& dm, const BatchStatement& write) {
    Statement& q = dm.secondary;
    q.setSql(write.sql);
    q.bindValues(write.params);
    q.exec();
}

BatchStatement depositStatement(const QString& number, Money amount, const QString& kind,
                                const QString& operatorCode, const QDateTime& when) {
    // Null texts are sent as '' through textValue, matching what Statement::bindText would bind.
    // The amount goes through Money::toStored.
    return {QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (:a1,:a2,:a3,:a4,:a5)"),
            {{QStringLiteral("a1"), textValue(number)},
             {QStringLiteral("a2"), amount.toStored()},
             {QStringLiteral("a3"), textValue(kind)},
             {QStringLiteral("a4"), textValue(operatorCode)},
             {QStringLiteral("a5"), DbSession::dateTimeParameter(when)}}};
}

void insertDeposit(DbSession& dm, const QString& number, Money amount, const QString& kind,
                   const QString& operatorCode, const QDateTime& when) {
    runWrite(dm, depositStatement(number, amount, kind, operatorCode, when));
}

bool depositRecorded(DbSession& dm, const QString& number, Money amount, const QString& kind,
                     const QString& operatorCode, const QDateTime& when) {
    // Matches on all five values the deposit insert wrote. After an unknown commit this finds
    // exactly that row, not another deposit to the same card.
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral("select * from cunkmingx where bianh=:a and cunkleib=:b and rq=:c "
                            "and caozyuandma=:d and kae=:e"));
    q.bindText(QStringLiteral("a"), number);
    q.bindText(QStringLiteral("b"), kind);
    q.bindDateTime(QStringLiteral("c"), when);
    q.bindText(QStringLiteral("d"), operatorCode);
    q.bindMoney(QStringLiteral("e"), amount);
    return q.exists();
}

bool lockCardRow(DbSession& dm, const QString& cardNumber) {
    // An update that changes nothing takes the row's write lock on every engine.
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update huiyjibxinx set kaye=kaye where bianh=:a"));
    q.bindText(QStringLiteral("a"), cardNumber);
    // The affected-row count tells whether the card exists: 0 means no row with that number.
    return q.exec() > 0;
}

namespace {

// WithCommit defers the statement so it travels with the next round trip; Now executes at once.
void run(Statement& q, Send send) {
    if (send == Send::WithCommit) {
        q.execDeferred();
    } else {
        q.exec();
    }
}

}  // namespace

void setCardPoints(DbSession& dm, const QString& number, qint64 points, Send send) {
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral("update huiyjibxinx set jfye=:a where bianh=:b"));
    q.bindInt(QStringLiteral("a"), points);
    q.bindText(QStringLiteral("b"), number);
    run(q, send);
}

namespace {

// The card's balance in ten-thousandths of a yuan as Money::fromStored reads
// it: the stored double times 10000, rounded half away from zero, in words
// every engine knows (sign, abs, floor). The fraction is compared with 0.5
// rather than 0.5 added before floor, which would round 0.49999999999999994 up.
const QString kBalanceUnits = QStringLiteral(
    "(sign(coalesce(kaye,0)*10000.0)*(floor(abs(coalesce(kaye,0)*10000.0))+"
    "case when abs(coalesce(kaye,0)*10000.0)-floor(abs(coalesce(kaye,0)*10000.0))>=0.5 "
    "then 1 else 0 end))");

// Reads the first row of a batch answer by column name. The balance becomes Money via fromStored
// and the opening time is parsed by DbSession, so values match what the direct-read path gives.
CardRecord cardOf(const ReadAnswer& answer) {
    auto text = [&](const char* column) { return answer.first(QString::fromLatin1(column)).toString(); };
    CardRecord card;
    card.number = text("bianh");
    card.name = text("xingm");
    card.phone = text("dianhhaom");
    card.address = text("danwdizh");
    card.unit = text("damwmingch");
    card.balance = Money::fromStored(answer.first(QStringLiteral("kaye")).toDouble());
    card.paymentPassword = text("zhifmim");
    card.remark = text("beizh");
    card.openedOn = DbSession::parseDateTime(answer.first(QStringLiteral("kaikriq")));
    card.state = text("kazhtaidaim");
    card.points = text("jfye");
    card.birthday = text("hysr");
    return card;
}

}  // namespace

std::vector<BatchStatement> cardChangeStatements(const CardChange& change) {
    // The units new balance / 10000.0 is the double nearest the exact amount,
    // as Money::toStored writes it: integers below 2^53 are exact and IEEE
    // division rounds to nearest on every engine.
    QString update = QStringLiteral("update huiyjibxinx set kaye=(%1+:c-:d)/10000.0,"
                                    "jfye=coalesce(jfye,0)+:p where bianh=:b")
                         .arg(kBalanceUnits);
    // The cover test is added only when money leaves the card. Example: kaye 100 is 1000000 units;
    // with credit 0 and debit 1500000, the condition fails, nothing is updated, and affected is 0.
    if (!change.debit.isZero()) {
        update += QStringLiteral(" and %1+:c>=:d").arg(kBalanceUnits);
    }
    // Worked example: kaye 12.5 is 125000 units; credit 50.00 is 500000, debit 0, so kaye becomes
    // (125000+500000-0)/10000.0 = 62.5.
    QVariantMap values{{QStringLiteral("b"), change.number},
                       {QStringLiteral("c"), change.credit.units()},
                       {QStringLiteral("d"), change.debit.units()},
                       {QStringLiteral("p"), change.points}};
    if (change.refuseLost) {
        // coalesce lets a NULL state count as not lost. A bare NULL<>:s is unknown, which would
        // exclude the row.
        update += QStringLiteral(" and coalesce(kazhtaidaim,'')<>:s");
        values.insert(QStringLiteral("s"), kLostCard);
    }
    if (change.balanceMustBe) {
        // Compares units, not doubles, so a balance equal in ten-thousandths matches even if its
        // stored double differs in the last bits.
        update += QStringLiteral(" and %1=:e").arg(kBalanceUnits);
        values.insert(QStringLiteral("e"), change.balanceMustBe->units());
    }
    // The read comes second in the same batch. When the update matched no row, it returns the row
    // unchanged, or nothing when the card does not exist.
    return {{update, values},
            {QStringLiteral("select * from huiyjibxinx where bianh=:a"), {{QStringLiteral("a"), change.number}}}};
}

BatchStatement cardChangedCheck(const QString& number) {
    // A division by a value the server learns only when it runs: a zero is
    // not folded into a failure before the statement runs.
    return {QStringLiteral("select 1/(case when %1 then 1 else 0 end) as changed").arg(kCardChangedHereSql),
            {{QStringLiteral("b"), number}}};
}

// Any affected row counts as changed. An empty read leaves card unset, meaning no card has that
// number.
CardChangeOutcome cardChangeOutcome(const BatchAnswer& change, const BatchAnswer& read) {
    CardChangeOutcome outcome;
    outcome.changed = change.affected > 0;
    if (!read.rows.rows.empty()) {
        outcome.card = cardOf(read.rows);
    }
    return outcome;
}

namespace {

// The serial a sale's row carries in its statement: bound as name, or the
// one the server took earlier in the batch.
QString serialIn(SaleRowsFrom from, const char* name) {
    // Server gives the SQL expression from kServerSerialSql; Bound gives a placeholder such as
    // ":a6".
    return from == SaleRowsFrom::Server ? kServerSerialSql : QLatin1Char(':') + QLatin1String(name);
}

}  // namespace

BatchStatement pointsRowStatement(const PointsRow& row, SaleRowsFrom from) {
    // The serial column takes either the bound :a6 or the server's serial, chosen by serialIn.
    return {QStringLiteral("insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) values "
                           "(:a1,:a2,:a3,:a4,:a5,%1)")
                .arg(serialIn(from, "a6")),
            {{QStringLiteral("a1"), textValue(row.number)},
             {QStringLiteral("a2"), row.points},
             {QStringLiteral("a3"), textValue(row.kind)},
             {QStringLiteral("a4"), textValue(row.operatorCode)},
             {QStringLiteral("a5"), DbSession::dateTimeParameter(row.when)},
             {QStringLiteral("a6"), textValue(row.serial)}}};
}

void insertPointsRow(DbSession& dm, const PointsRow& row) { runWrite(dm, pointsRowStatement(row)); }

// Direct write only; no batch form is built for this ledger.
void insertRedemptionRow(DbSession& dm, const RedemptionRow& row) {
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral(
        "insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values "
        "(:a1,:a2,:a3,:a4,:a5,:a6)"));
    q.bindText(QStringLiteral("a1"), row.number);
    q.bindInt(QStringLiteral("a2"), row.points);
    q.bindDateTime(QStringLiteral("a3"), row.when);
    q.bindText(QStringLiteral("a4"), row.remark);
    q.bindText(QStringLiteral("a5"), row.operatorCode);
    q.bindInt(QStringLiteral("a6"), row.pointsLeft);
    q.exec();
}

std::vector<BatchStatement> cardSaleRowStatements(const CardSaleRows& rows, SaleRowsFrom from) {
    std::vector<BatchStatement> statements;
    // With Server, the balance after the sale is read from the card row at insert time, which is
    // after the batch's change, instead of the bound :a7. The remark is always written as ''.
    statements.push_back(
        {QStringLiteral("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
                        "values (%1,:a2,:a3,:a4,:a5,:a6,%2)")
             .arg(serialIn(from, "a1"),
                  from == SaleRowsFrom::Server ? QStringLiteral("(select kaye from huiyjibxinx where bianh=cast(:a2 as varchar))")
                                               : QStringLiteral(":a7")),
         {{QStringLiteral("a1"), textValue(rows.serial)},
          {QStringLiteral("a2"), textValue(rows.number)},
          {QStringLiteral("a3"), rows.total.toStored()},
          {QStringLiteral("a4"), DbSession::dateTimeParameter(rows.when)},
          {QStringLiteral("a5"), textValue(QString())},
          {QStringLiteral("a6"), textValue(rows.operatorCode)},
          {QStringLiteral("a7"), rows.balanceAfter.toStored()}}});
    // The SQL is built once. Each basket line gets its own value map: the shared serial and card
    // number (a1, a2) added to the line's own a3 to a7.
    const QString lineSql = QStringLiteral("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,"
                                           "zhje) values (%1,:a2,:a3,:a4,:a5,:a6,:a7)")
                                .arg(serialIn(from, "a1"));
    for (const BasketLineText& line : rows.basket) {
        QVariantMap values = basketLineValues(line);
        values.insert(QStringLiteral("a1"), textValue(rows.serial));
        values.insert(QStringLiteral("a2"), textValue(rows.number));
        statements.push_back({lineSql, values});
    }
    return statements;
}

void insertCardSaleRows(DbSession& dm, const CardSaleRows& rows) {
    // Header first, then the lines in basket order, each as its own write.
    for (const BatchStatement& write : cardSaleRowStatements(rows)) {
        runWrite(dm, write);
    }
}

QVariantMap basketLineValues(const BasketLineText& line) {
    return {{QStringLiteral("a3"), textValue(line.code)},
            {QStringLiteral("a4"), lineUnitPrice(line).toStored()},
            {QStringLiteral("a5"), lineQuantity(line)},
            // The discount factor, a whole percentage: 0.95, never 0.9500000000000001.
            {QStringLiteral("a6"), moneyFromText(line.discount).toStored()},
            {QStringLiteral("a7"), lineDiscountedPrice(line).toStored()}};
}

// Binds the same map the batch form uses, so direct and batched sale lines carry identical values.
void bindBasketLine(Statement& q, const BasketLineText& line) { q.bindValues(basketLineValues(line)); }

}  // namespace velstra
