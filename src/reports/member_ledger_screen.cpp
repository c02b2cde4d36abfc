/*
 * Holds the shared part of the member ledger screens: FormShow resets the filters, totals and list
 * and refills the unit and operator boxes on each opening, and showLedger runs a derived screen's
 * ledger query and shows its row count and the total that screen picks.
 */
#include "reports/member_ledger_screen.h"

#include "core/helpers.h"
#include "lists/report_query.h"

#include <QComboBox>
#include <QLineEdit>

namespace velstra {

void MemberLedgerScreen::FormShow() {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // Both the index and the edit text are reset so the kind filter starts empty and every kind is
    // listed.
    lb->setCurrentIndex(-1);
    lb->setEditText(QString());
    list()->clearRows();
    resetDates(true);
    Edit1->setFocus();
    runAction([this] {
        fillBox(dw, unitNames(m_ctx.app.reportDm()), false);
        fillBox(czy, operatorNames(m_ctx.app.reportDm()), false);
    });
}

void MemberLedgerScreen::showLedger(const LedgerQuery& query,
                                    const std::function<QString(const LedgerTotals&)>& totalText) {
    // The filter is built and captured by value before the totals are cleared; the card number is
    // padded here, so queryLedger compares it as given.
    MemberLedgerFilter f{takeDateRange(), paddedCardNumber(Edit1), dw->currentText(),
                         lb->currentText(), czy->currentText()};
    Edit2->clear();
    Edit3->clear();
    readList(m_ctx.app.reportDm(),
             [this, f, query, totalText](ReportSessions dm, ReportRows& rows, const Progress& progress) {
                 const LedgerTotals totals = query(dm, f, rows, progress);
                 return [this, totals, totalText] {
                     Edit2->setText(QString::number(totals.count));
                     Edit3->setText(totalText(totals));
                 };
             });
}

}  // namespace velstra
