#pragma once
// Checking the books: each card's balance against its deposits and card sales,
// the points held against the points ledgers, the balances the actions never let
// fall below zero, and the sale records against one another. Everything is read
// in one read transaction, so tills may keep selling while it runs.

#include "core/db_session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velstra {

struct BooksFault {
    // balance_mismatch, points_mismatch, points_total_mismatch, sale_overdrawn,
    // redemption_overdrawn, line_without_header, header_without_lines,
    // sale_total_mismatch, line_card_mismatch, sale_points_rows, points_without_sale, issue_deposits,
    // deposit_pairs, deposit_kind,
    // duplicate_serial, duplicate_card, unknown_card
    QString kind;
    QString card;      // card number, when the fault is about one card
    QString liushh;    // serial number, when it is about a sale
    QString table;     // table holding the rows
    double recorded = 0;  // what the database holds (balance, rows, amount)
    double expected = 0;  // what the ledgers give (0 where nothing is expected)
    QString text;      // one line for a person
    QStringList rows;  // the rows concerned, as column=value of their keys
};

// A card number that names no card but still holds points, redemption or
// message rows: a reissue moves a card's deposits and sales to the new number
// and leaves those rows on the old one.
struct LeftBehindNumber {
    QString number;
    qint64 pointsRows = 0;
    qint64 redemptionRows = 0;
    qint64 messageRows = 0;
    qint64 points = 0;  // points earned minus points redeemed on this number
    QString movedTo;    // the card it became, where that is known
    // How: "sale" (a sale's header moved to that card), "points" (that card's
    // points differ from its ledgers by exactly what this number holds).
    QString linkedBy;
};

struct BooksReport {
    qint64 cards = 0;
    Money moneyHeld;          // sum of the card balances
    Money deposits;           // sum of the deposit ledger
    Money cardSales;          // sum of the card sale amounts
    qint64 pointsHeld = 0;    // sum of the points balances
    qint64 pointsEarned = 0;  // sum of the points ledger
    qint64 pointsRedeemed = 0;
    qint64 cardSaleCount = 0;
    qint64 cardSaleLines = 0;
    qint64 cashSaleCount = 0;
    qint64 cashSaleLines = 0;
    qint64 cardsPointsChecked = 0;  // cards whose points were checked one by one
    // Cards whose points differ from their ledgers by what each of several old
    // numbers left behind by reissues holds: one of them is this card's, which
    // one is not known. The overall sum covers them.
    QStringList pointsCheckedOverallOnly;
    QList<LeftBehindNumber> leftBehind;
    QList<BooksFault> faults;
    // Sessions that read the books: 2 when the sale records were read on a
    // second session beside the cards' sums, 1 when one session read it all.
    int readSessions = 1;

    bool holds() const { return faults.isEmpty(); }
};

// How long a check of the embedded database keeps trying to get its read in
// between busy tills before it gives up with "database is locked".
constexpr int kBooksLockWaitMs = 60000;

// Reads the books of the connected database. Throws DbError when a statement fails.
BooksReport checkBooks(DbSession& dm);

// For tests: called on the second reading session's thread before it connects.
void setBeforeSecondBooksSession(std::function<void()> hook);

// A few lines for a person; the faults one per line.
QString booksSummaryText(const BooksReport& report);
// The same as one JSON object.
QByteArray booksJson(const BooksReport& report);

}  // namespace velstra
