// Encrypted connections to PostgreSQL: the test cluster listens on 127.0.0.1 with
// TLS on, its certificate signed by the CA in VELSTRA_PG_CA.

#include "core/app_context.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velstra;

namespace {

// Reads the variable as local 8-bit text. EXPECT_FALSE does not stop the test, so an unset
// variable yields an empty path and the test still runs, failing later with that message already
// logged.
QString envPath(const char* name) {
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    EXPECT_FALSE(v.isEmpty()) << name << " is not set: scripts/test makes the certificates";
    return v;
}

ConnectionSettings overTcp(const QString& host, const QString& mode, const QString& ca) {
    velstra::test::sharedSession(Engine::PostgreSQL);  // the test database exists
    ConnectionSettings s = velstra::test::testConnection(Engine::PostgreSQL);
    s.dataSource = host;
    s.sslMode = mode;
    s.sslRootCert = ca;
    return s;
}

// Whether this session's own connection is encrypted, as the server sees it.
bool encrypted(DbSession& dm) {
    // pg_stat_ssl has one row per backend; filtering on pg_backend_pid() picks this session's own
    // row, and its ssl column is true only for an encrypted link.
    dm.primary.setSql("select ssl from pg_stat_ssl where pid = pg_backend_pid()");
    dm.primary.open();
    return dm.primary.boolean("ssl");
}

}  // namespace

TEST(DbTls, VerifyFullConnectsByNameAndByAddressAndEncrypts) {
    // verify-full checks the server certificate against the host name used, so both the name and
    // the bare address must match the test certificate.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        DbSession dm(QStringLiteral("tls-verify-full"));
        // ASSERT inside the loop ends the whole test at the first host that fails, so the
        // encryption check never runs on a session that did not open.
        ASSERT_NO_THROW(dm.open(overTcp(host, "verify-full", envPath("VELSTRA_PG_CA")))) << host;
        EXPECT_TRUE(encrypted(dm)) << host;
    }
}

TEST(DbTls, RequireEncryptsAndDisableDoesNot) {
    // require encrypts without checking the certificate, so no CA file is passed; disable must
    // give a plain connection even though the server offers TLS.
    for (const auto& [mode, expected] : {std::pair{"require", true}, std::pair{"disable", false}}) {
        DbSession dm(QStringLiteral("tls-mode"));
        dm.open(overTcp("127.0.0.1", mode, QString()));
        EXPECT_EQ(encrypted(dm), expected) << mode;
    }
}

TEST(DbTls, RefusalsSayTheReasonInWords) {
    // Gives the second case a folder that exists but holds no none.crt, so the file is missing
    // rather than the folder.
    QTemporaryDir dir;
    const struct {
        const char* what;
        ConnectionSettings settings;
        const char* reason;
    } cases[] = {
        {"another CA signed the server's certificate",
         overTcp("127.0.0.1", "verify-full", envPath("VELSTRA_PG_WRONG_CA")), "CA证书"},
        {"the CA file is missing",
         overTcp("127.0.0.1", "verify-full", dir.filePath("none.crt")), "找不到或读不出CA证书文件"},
    };
    for (const auto& c : cases) {
        DbSession dm(QStringLiteral("tls-refused"));
        try {
            dm.open(c.settings);
            // Reaching this line means open() succeeded, which is the failure being tested.
            ADD_FAILURE() << c.what << ": connected";
        } catch (const TlsError& e) {
            // The reason must appear in the TlsError text itself; the expected phrase is matched
            // as a substring, so extra wording around it is allowed.
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.reason))) << c.what << ": "
                                                                         << e.text().toStdString();
        } catch (const DbError& e) {
            // A refusal reported as some other DbError fails the case, because the user would not
            // learn that encryption was the cause.
            ADD_FAILURE() << c.what << ": not said as an encryption refusal: "
                          << e.text().toStdString();
        }
        // Whatever was thrown, a refused open must leave the session closed.
        EXPECT_FALSE(dm.isOpen());
    }
}

// A value with blanks, quotes, backslashes or another option inside stays one
// value: a CA path that says "sslmode=disable" must not switch verification off.
TEST(DbTls, AValueCannotChangeAnotherOption) {
    // Each path lies under /nowhere, so no file exists. If part of a path were read as its own
    // option, sslmode=disable would connect unencrypted instead of failing.
    const QString hostile[] = {
        "/nowhere/ca dir/ca.crt sslmode=disable",
        "/nowhere/x' sslmode='disable",
        "/nowhere/x\\' sslmode=disable host=127.0.0.1",
        "/nowhere/x\\",
    };
    for (const QString& path : hostile) {
        DbSession dm(QStringLiteral("tls-hostile"));
        try {
            dm.open(overTcp("127.0.0.1", "verify-full", path));
            ADD_FAILURE() << path.toStdString() << ": connected";
        } catch (const TlsError& e) {
            // libpq looked for exactly this file.
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        }
    }
    // Worked quoting: a b'c\d gains outer single quotes, and each quote and backslash gets a
    // backslash in front, giving 'a b\'c\\d'.
    EXPECT_EQ(libpqQuote("a b'c\\d"), "'a b\\'c\\\\d'");

    // Qt turns ";" into a blank even inside quotes, and a mode must be one libpq knows.
    ConnectionSettings semicolon = overTcp("127.0.0.1", "verify-full", "/etc/ca;x.crt");
    // The mode carries a quote and a second option. It must be refused as an unknown mode, not
    // split into two options.
    ConnectionSettings badMode = overTcp("127.0.0.1", "verify-full' sslmode='disable", "");
    // Both are expected to fail with a DbError whose text mentions SSL, and to leave the session
    // closed.
    for (const ConnectionSettings& s : {semicolon, badMode}) {
        DbSession dm(QStringLiteral("tls-refused-value"));
        try {
            dm.open(s);
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains("SSL")) << e.text().toStdString();
        }
        EXPECT_FALSE(dm.isOpen());
    }
}

// Relative certificate and key paths are resolved against the folder of the ini file; absolute
// paths are kept as written.
TEST(DbTls, ConfigKeysAreReadAndPathsResolvedBesideTheFile) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ASSERT_TRUE(ini.write({{"DataBaseConfig", "Driver", "postgresql"},
                           {"DataBaseConfig", "sslmode", "verify-full"},
                           {"DataBaseConfig", "SSLRootCert", "certs/ca.crt"},
                           {"DataBaseConfig", "SSLCert", "/etc/velstra/till.crt"},
                           {"DataBaseConfig", "SSLKey", "till.key"}}));
    ConnectionSettings s;
    ASSERT_TRUE(readConnectionSettings(ini, &s));
    EXPECT_EQ(s.sslMode, "verify-full");
    // Example: SSLRootCert certs/ca.crt in <dir>/confg.ini becomes <dir>/certs/ca.crt.
    EXPECT_EQ(s.sslRootCert, QDir(dir.path()).filePath("certs/ca.crt"));
    EXPECT_EQ(s.sslCert, "/etc/velstra/till.crt");
    EXPECT_EQ(s.sslKey, QDir(dir.path()).filePath("till.key"));
}
