#pragma once
// The card book: a member card's row (huiyjibxinx) as the card screens read
// it, and the statements that lock it and write its deposit ledger rows
// (cunkmingx). Every action on a card's money finds, locks and books through
// here.

#include "core/db_session.h"
#include "core/money.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velstra {

// Card states (kazhtaidaim).
inline const QString kNormalCard = QStringLiteral("正常卡");
inline const QString kLostCard = QStringLiteral("挂失卡");

// Deposit ledger kinds (cunkleib).
inline const QString kIssueDeposit = QStringLiteral("发卡");
inline const QString kIssueBonus = QStringLiteral("发卡赠送");
inline const QString kRechargeDeposit = QStringLiteral("充值");
inline const QString kRechargeBonus = QStringLiteral("充值赠送");

// Card numbers as typed are at most 11 digits.
inline constexpr int kCardNumberMaxLength = 11;

// One row of huiyjibxinx.
struct CardRecord {
    QString number;           // bianh
    QString name;             // xingm
    QString phone;            // dianhhaom
    QString address;          // danwdizh
    QString unit;             // damwmingch
    Money balance;            // kaye
    QString paymentPassword;  // zhifmim
    QString remark;           // beizh
    QDateTime openedOn;       // kaikriq
    QString state;            // kazhtaidaim
    QString points;           // jfye, as text
    QString birthday;         // hysr: month then day, two digits each when given

    QString birthMonth() const { return birthday.left(2); }
    QString birthDay() const { return birthday.mid(2, 2); }
};

// The card of that (already padded) number, if it was issued.
std::optional<CardRecord> findCard(DbSession& dm, const QString& number);
bool cardIssued(DbSession& dm, const QString& number);

// Runs a write of a batch's form on its own (Statement::exec: inside a
// transaction on PostgreSQL an insert is held back for the next round trip).
void runWrite(DbSession& dm, const BatchStatement& write);

// Appends one row to the deposit ledger; the statement that does, for a batch.
BatchStatement depositStatement(const QString& number, Money amount, const QString& kind,
                                const QString& operatorCode, const QDateTime& when);
void insertDeposit(DbSession& dm, const QString& number, Money amount, const QString& kind,
                   const QString& operatorCode, const QDateTime& when);

// Whether the deposit ledger holds that row: after a commit whose answer never
// came, the action's own row says whether it was recorded.
bool depositRecorded(DbSession& dm, const QString& number, Money amount, const QString& kind,
                     const QString& operatorCode, const QDateTime& when);

// Takes the card row's write lock for the rest of the transaction, so that a
// balance read after it is the one the write goes against. False when there
// is no card of that number.
bool lockCardRow(DbSession& dm, const QString& cardNumber);

// How a card's new balance or points go to the server: at once, or held back
// and sent with the next statement or the commit (one round trip fewer).
enum class Send { Now, WithCommit };

// The card's points (jfye) after an action; inside the transaction that
// locked the row.
void setCardPoints(DbSession& dm, const QString& number, qint64 points, Send send = Send::Now);

// A change of a card's balance and points worked out by the server from the
// row as it stands when the change arrives, never from a value read earlier:
// the new balance is the balance, to the ten-thousandth as Money reads it,
// plus credit minus debit, written as the double nearest it (exactly the
// Money sum); the points grow by points. With a debit the row changes only
// when the balance plus credit covers it; when asked, only when the card is
// not reported lost and its balance is exactly balanceMustBe.
struct CardChange {
    QString number;
    Money credit;  // recharged onto the card
    Money debit;   // paid from the card
    qint64 points = 0;
    bool refuseLost = false;
    std::optional<Money> balanceMustBe;
};

// The change and then the read of the card's row, to be sent in a batch
// (DbSession::runBatch) in that order, inside the transaction: the change
// takes the row's write lock.
std::vector<BatchStatement> cardChangeStatements(const CardChange& change);

// PostgreSQL, in a batch after those statements: true (as SQL) when the
// change changed the card's row, which then carries this transaction's row
// version; and a statement that fails, so that nothing after it in the batch
// runs, unless it did.
inline const QString kCardChangedHereSql = QStringLiteral(
    "exists (select 1 from huiyjibxinx where bianh=:b and xmin::text=(txid_current()%4294967296)::text)");
BatchStatement cardChangedCheck(const QString& number);

// What those two statements answered.
struct CardChangeOutcome {
    bool changed = false;
    // The row after the change (as it stood, when it did not change); nothing
    // when there is no card of that number.
    std::optional<CardRecord> card;
};
CardChangeOutcome cardChangeOutcome(const BatchAnswer& change, const BatchAnswer& read);

// Where a sale's rows take their serial number from, and its header the
// balance after it: the values given (bound), or, when the whole sale goes to
// the server in one batch, the serial the server took earlier in that batch
// (its claim leaves it in kServerSerialSql) and the card's row as the batch
// changed it.
enum class SaleRowsFrom { Bound, Server };
inline const QString kServerSerialSql = QStringLiteral("current_setting('velstra.liushh')");

// One row of the points ledger (jifmingx).
struct PointsRow {
    QString number;
    qint64 points = 0;
    QString kind;  // jflb: 消费积分, 赠送积分, 自由积分
    QString operatorCode;
    QDateTime when;
    QString serial;  // the sale's serial number, or the mark of no sale
};
void insertPointsRow(DbSession& dm, const PointsRow& row);
BatchStatement pointsRowStatement(const PointsRow& row, SaleRowsFrom from = SaleRowsFrom::Bound);

// One row of the points redemption ledger (jifduihmingx), with the points left.
struct RedemptionRow {
    QString number;
    qint64 points = 0;
    QDateTime when;
    QString remark;
    QString operatorCode;
    qint64 pointsLeft = 0;
};
void insertRedemptionRow(DbSession& dm, const RedemptionRow& row);

// A card sale's ledger rows: its header (xiaofmingx) with the balance after
// it, and one row per basket line (xiaofmingxliush).
struct CardSaleRows {
    QString serial;
    QString number;
    Money total;
    QDateTime when;
    QString operatorCode;
    Money balanceAfter;
    QList<BasketLineText> basket;
};
void insertCardSaleRows(DbSession& dm, const CardSaleRows& rows);
std::vector<BatchStatement> cardSaleRowStatements(const CardSaleRows& rows,
                                                  SaleRowsFrom from = SaleRowsFrom::Bound);

// Binds a basket line to a sale-line insert: :a3 item code, :a4 unit price,
// :a5 quantity, :a6 discount, :a7 unit price after discount (card and cash
// sale lines alike).
void bindBasketLine(Statement& q, const BasketLineText& line);
QVariantMap basketLineValues(const BasketLineText& line);

}  // namespace velstra
