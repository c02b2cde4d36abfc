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

namespace velstra {

struct BooksFault {
    // balance_mismatch, points_mismatch, points_total_mismatch, sale_overdrawn,
    // redemption_overdrawn, line_without_header, header_without_lines,
    // duplicate_serial, duplicate_card, unknown_card
    QString kind;
    QString card;      // card number, when the fault is about one card
    QString liushh;    // serial number, when it is about a sale
    QString table;     // table holding the rows
    double recorded = 0;  // what the database holds (balance, rows, amount)
    double expected = 0;  // what the ledgers give (0 where nothing is expected)
    QString text;      // one line for a person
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
    QString movedTo;    // the card it became, where a sale's serial number shows it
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
    // Cards whose points could not be checked one by one: numbers left behind
    // by a reissue exist that no sale links to a card, so any of these cards
    // may hold points recorded under an old number. The overall sum covers them.
    QStringList pointsCheckedOverallOnly;
    QList<LeftBehindNumber> leftBehind;
    QList<BooksFault> faults;

    bool holds() const { return faults.isEmpty(); }
};

// Reads the books of the connected database. Throws DbError when a statement fails.
BooksReport checkBooks(DbSession& dm);

// A few lines for a person; the faults one per line.
QString booksSummaryText(const BooksReport& report);
// The same as one JSON object.
QByteArray booksJson(const BooksReport& report);

}  // namespace velstra
