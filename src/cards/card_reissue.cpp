/*
 * Moves a member to a new card number inside one transaction. Both numbers are tested first, then
 * the number column of four tables is rewritten, and the work is committed together.
 */
#include "cards/card_reissue.h"

#include "cards/card_issue.h"

namespace velstra {

CardMove reissueCard(DbSession& dm, const QString& oldNumber, const QString& newNumber) {
    try {
        Transaction transaction(dm);
        if (cardIssued(dm, newNumber)) {
            return CardMove::NewTaken;
        }
        if (!cardIssued(dm, oldNumber)) {
            return CardMove::OldNotFound;
        }
        // The same old-to-new rewrite is applied to each table in turn on the secondary statement.
        for (const char* table : {"huiyjibxinx", "cunkmingx", "xiaofmingx", "xiaofmingxliush"}) {
            Statement& q = dm.secondary;
            q.setSql(QStringLiteral("update %1 set bianh=:a where bianh=:b")
                         .arg(QLatin1String(table)));
            q.bindText(QStringLiteral("a"), newNumber);
            q.bindText(QStringLiteral("b"), oldNumber);
            q.exec();
        }
        transaction.commit();
        return CardMove::Moved;
    } catch (const DbError&) {
        // The key on the card number refuses a number issued meanwhile.
        if (!dm.inTransaction() && cardIssued(dm, newNumber)) {
            // Reached only with no transaction open and the new number now present, so the error
            // is reported as a taken number.
            return CardMove::NewTaken;
        }
        // Any other database error goes to the caller.
        throw;
    }
}

}  // namespace velstra
