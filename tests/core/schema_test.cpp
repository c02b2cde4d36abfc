// The check at start that the database holds every table and column the program
// needs and may be written to: each fault named in words, nothing changed.

#include "support/db_fixture.h"

#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

class DatabaseUsableTest : public DbTest {};

// Renames a table until the end of the scope.
struct RenamedTable {
    DbSession& dm;
    QString table;
    RenamedTable(DbSession& d, QString t) : dm(d), table(std::move(t)) {
        dm.execDirect(QStringLiteral("alter table %1 rename to %1_gone").arg(table));
    }
    ~RenamedTable() { dm.execDirect(QStringLiteral("alter table %1_gone rename to %1").arg(table)); }
};

}  // namespace

TEST_P(DatabaseUsableTest, EachMissingPieceAndAReadOnlyDatabaseIsNamed) {
    EXPECT_EQ(databaseUnusableText(dm()), QString());
    // The schema's columns are read from the engine's own schema.
    const auto tables = schemaColumns(engine());
    ASSERT_EQ(tables.size(), tableNames().size());
    for (const auto& [table, columns] : tables) {
        EXPECT_TRUE(tableNames().contains(table)) << table.toStdString();
        EXPECT_FALSE(columns.isEmpty()) << table.toStdString();
    }

    {
        RenamedColumn gone(dm(), "huiyjibxinx", "hysr");
        const QString text = databaseUnusableText(dm());
        EXPECT_TRUE(text.startsWith("数据库缺少本程序需要的数据表 huiyjibxinx 的字段 hysr。数据库没有被改动。"))
            << text.toStdString();
    }
    {
        RenamedTable gone(dm(), "jifmingx");
        RenamedColumn alsoGone(dm(), "xiaofmingx", "ye");
        const QString text = databaseUnusableText(dm());
        EXPECT_TRUE(text.startsWith("数据库缺少本程序需要的数据表 jifmingx；数据表 xiaofmingx 的字段 ye。"))
            << text.toStdString();
    }
    EXPECT_EQ(databaseUnusableText(dm()), QString());

    // A database this connection may only read.
    dm().execDirect(engine() == Engine::SQLite ? "pragma query_only = 1"
                                               : "set default_transaction_read_only = on");
    const QString readOnly = databaseUnusableText(dm());
    dm().execDirect(engine() == Engine::SQLite ? "pragma query_only = 0"
                                               : "set default_transaction_read_only = off");
    EXPECT_TRUE(readOnly.startsWith("数据库只能读取、不能写入")) << readOnly.toStdString();
    EXPECT_TRUE(readOnly.contains(engine() == Engine::SQLite ? "（attempt to write a readonly database"
                                                             : "read-only transaction"))
        << readOnly.toStdString();
}

VELSTRA_DB_TEST_SUITE(DatabaseUsableTest);
