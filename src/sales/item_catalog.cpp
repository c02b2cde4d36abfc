/*
 * Reads and changes the xiaofxiangm item table through dm.primary, a single statement that every
 * function here reuses by setting its own SQL and binds before running it. addItem and deleteItem
 * first query whether the row exists, and they return an enum value instead of writing when that
 * check refuses the request.
 */
#include "sales/item_catalog.h"

namespace velstra {

QList<CatalogItem> loadCatalog(DbSession& dm) {
    QList<CatalogItem> items;
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from xiaofxiangm"));
    q.open();
    // Rows are appended in the order the query returns them, with no sorting.
    for (; !q.eof(); q.next()) {
        items.append({q.text(QStringLiteral("kembianh")), q.text(QStringLiteral("kemmingch")),
                      q.money(QStringLiteral("danj")), q.text(QStringLiteral("beizh"))});
    }
    q.close();
    return items;
}

ItemAdd addItem(DbSession& dm, const CatalogItem& item) {
    // The reserved code is refused before any query runs.
    if (item.code == kSelfServiceItemCode) {
        return ItemAdd::Reserved;
    }
    Statement& q = dm.primary;
    // A match on either field is a duplicate, so a new code with a name that is already taken is
    // refused too.
    q.setSql(QStringLiteral("select * from xiaofxiangm where kembianh=:a or kemmingch=:b"));
    q.bindText(QStringLiteral("a"), item.code);
    q.bindText(QStringLiteral("b"), item.name);
    if (q.exists()) {
        return ItemAdd::Duplicate;
    }
    q.setSql(QStringLiteral(
        "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) values (:a1,:a2,:a3,:a4)"));
    q.bindText(QStringLiteral("a1"), item.code);
    q.bindText(QStringLiteral("a2"), item.name);
    q.bindMoney(QStringLiteral("a3"), item.price);
    q.bindText(QStringLiteral("a4"), item.remark);
    q.exec();
    return ItemAdd::Added;
}

ItemDelete deleteItem(DbSession& dm, const QString& code) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from xiaofxiangm where kembianh=:a"));
    q.bindText(QStringLiteral("a"), code);
    if (!q.exists()) {
        return ItemDelete::Missing;
    }
    q.setSql(QStringLiteral("delete from xiaofxiangm where kembianh=:a"));
    q.bindText(QStringLiteral("a"), code);
    q.exec();
    return ItemDelete::Deleted;
}

}  // namespace velstra
