/*
 * Checks INI handling at three levels. iniRead and iniWrite work on raw bytes and a section and
 * key matched without regard to letter case. IniFile applies them to a path and sorts the path
 * into states that decide whether reading and writing are allowed. On top sit the GBK checks and
 * the connection helpers, which write, read back and format the database settings. Expected file
 * contents are compared byte for byte, including line-break style and encoding.
 */
#include "core/app_context.h"
#include "core/config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;

namespace {

// Expected bytes are built with the same encoder the code under test uses.
QByteArray gbk(const QString& s) { return encodeGbk(s); }

// Raw file access that bypasses IniFile, so tests can compare exact bytes or overwrite a file with
// garbage.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace

TEST(ConfigFile, ReadsKeysWhateverTheirLetterCase) {
    // Covers CRLF lines, a value with spaces around it (read back trimmed), a value holding ';'
    // and '=' after the first '=', an empty value and a GBK-encoded value.
    const QByteArray content = "[DataBaseConfig]\r\nDataSource = srv01 \r\nDataBaseName=shop\r\n"
                               "password=a;b=c\r\nport=\r\n[SYS]\r\ndm=" +
                               gbk(QStringLiteral("前台一号")) + "\r\n";
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "DatabaseName"), "shop");
    EXPECT_EQ(iniRead(content, "databaseconfig", "PassWord"), "a;b=c");
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "DataSource"), "srv01");
    EXPECT_EQ(iniRead(content, "sys", "dm"), QStringLiteral("前台一号"));
    // An empty value, a missing section and a key that exists only in another section all read as
    // an empty string.
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "port"), "");
    EXPECT_EQ(iniRead(content, "sms", "dxzh"), "");
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "dm"), "");
}

TEST(ConfigFile, BadInputReadsAsMissingOrDecodedNeverCrashes) {
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        // Because 37 is odd, every 256 consecutive i give each byte value once, so all 256 values
        // appear 16 times.
        binary.append(static_cast<char>(i * 37 % 256));
    }
    const QByteArray hugeLine = "[sys]\nx=" + QByteArray(1024 * 1024, 'a') + "\ndm=ok\n";
    const struct {
        QByteArray content;
        QString section, key, expected;
    } cases[] = {
        {"[sys]\ndm=\xff\xfe\x81\n", "sys", "dm", QString()},  // invalid GBK: decoded somehow
        {binary, "sys", "dm", QString()},
        {hugeLine, "sys", "dm", "ok"},
        {"[sys]\nno equals sign here\ndm=1\n", "sys", "dm", "1"},
        {"[sys\ndm=1\n", "sys", "dm", ""},
        {"dm=1\n[sys]\n", "sys", "dm", ""},
        {"", "sys", "dm", ""},
    };
    for (const auto& c : cases) {
        const QString v = iniRead(c.content, c.section, c.key);
        // A null expected value means the case only has to return without crashing; its result is
        // not compared.
        if (!c.expected.isNull()) {
            EXPECT_EQ(v, c.expected);
        }
    }
    // The one-megabyte value is read back whole, not cut short.
    EXPECT_EQ(iniRead(hugeLine, "sys", "x").size(), 1024 * 1024);
}

TEST(ConfigFile, WritingAKeyLeavesEveryOtherLineByteForByte) {
    // Holds a comment, a blank line, trailing spaces and non-ASCII bytes, all of which must
    // survive a write untouched.
    const QByteArray original = "; comment\r\n[DataBaseConfig]\r\nDataSource=a\r\nDatabaseName=old\r\n"
                                "\r\n[sys]\r\ndm=x  \r\n\xb0\xa1junk\r\n";
    // Replace an existing key in place (case-insensitive match).
    QByteArray out = iniWrite(original, "DataBaseConfig", "DataBaseName", "new");
    // Only the matched line changes, and the key takes the spelling that was passed in.
    EXPECT_EQ(out, QByteArray(original).replace("DatabaseName=old", "DataBaseName=new"));
    // A new key goes at the end of its section, before the blank line.
    out = iniWrite(original, "databaseconfig", "port", "1433");
    // The new key follows the section's last key, ahead of the blank line.
    EXPECT_EQ(out, QByteArray(original).replace("DatabaseName=old\r\n",
                                                "DatabaseName=old\r\nport=1433\r\n"));
    // A new section is appended.
    out = iniWrite(original, "sms", "dxzh", QStringLiteral("账号"));
    EXPECT_EQ(out, original + "[sms]\r\ndxzh=" + gbk(QStringLiteral("账号")) + "\r\n");
    // An empty file gets the section and key.
    EXPECT_EQ(iniWrite("", "sys", "dyj", "0"), QByteArray("[sys]\r\ndyj=0\r\n"));
    // A file without a final line break, and one with Unix line breaks.
    EXPECT_EQ(iniWrite("[sys]\ndm=a", "sys", "dyj", "1"), QByteArray("[sys]\ndm=a\ndyj=1\n"));
    // A value can never become a line of its own.
    EXPECT_EQ(iniWrite("", "sys", "dm", "a\r\n[x]\ny=1"), QByteArray("[sys]\r\ndm=a[x]y=1\r\n"));
}

TEST(ConfigFile, FileRoundTripInGbkAndMissingFile) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.read("sys", "dm"), "");
    EXPECT_FALSE(QFile::exists(ini.path()));  // reading writes nothing

    ASSERT_TRUE(ini.write("sys", "dm", QStringLiteral("收银台")));
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(readAll(ini.path()), "[sys]\r\ndm=" + gbk(QStringLiteral("收银台")) + "\r\n");
    EXPECT_EQ(ini.read("SYS", "DM"), QStringLiteral("收银台"));

    // 2000 NUL bytes hold no section, so the key reads as empty.
    writeAll(ini.path(), QByteArray(2000, '\0'));
    EXPECT_EQ(ini.read("sys", "dm"), "");
}

// A confg.ini that is no regular file, or is too big to be one, is never opened
// for reading in full and never replaced.
TEST(ConfigFile, WhatIsNotAConfigurationFileIsUnreadableAndKept) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    // Reading a FIFO to its end would block; reading /dev/zero through the link below would never
    // end.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zero = dir.filePath("zero.ini");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString big = dir.filePath("big.ini");
    // The header is 13 bytes ("[sys]\r\n" plus "dm=a\r\n"), so the file is kMaxSize + 13 bytes, as
    // the check further down expects.
    writeAll(big, "[sys]\r\ndm=a\r\n" + QByteArray(IniFile::kMaxSize, ';'));
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QString path;
        IniFile::State state;
    } cases[] = {{fifo, IniFile::State::NotAFile},
                 {zero, IniFile::State::NotAFile},
                 {big, IniFile::State::TooLarge},
                 {folder, IniFile::State::NotAFile}};
    for (const auto& c : cases) {
        IniFile ini(c.path);
        EXPECT_EQ(ini.state(), c.state) << c.path.toStdString();
        EXPECT_FALSE(ini.problem().isEmpty());
        EXPECT_EQ(ini.read("sys", "dm"), "");
        EXPECT_FALSE(ini.write("sys", "dm", "b"));
    }
    EXPECT_EQ(QFileInfo(big).size(), 13 + IniFile::kMaxSize);  // left whole
    // The link is still a link, so the write did not replace it with a regular file.
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
    // A missing file is a normal state that carries no problem text.
    EXPECT_EQ(IniFile(dir.filePath("none.ini")).state(), IniFile::State::Missing);
    EXPECT_TRUE(IniFile(dir.filePath("none.ini")).problem().isEmpty());
}

TEST(ConfigFile, AFileThatCannotBeReadIsNeverReplaced) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ASSERT_TRUE(ini.write("sys", "dm", "front"));
    // Write-only permission makes the file Unreadable, and a write is refused because rewriting
    // needs the old content.
    QFile::setPermissions(ini.path(), QFile::WriteOwner);
    EXPECT_EQ(ini.state(), IniFile::State::Unreadable);
    EXPECT_FALSE(ini.write("DataBaseConfig", "port", ""));
    // Read permission is restored only so readAll can check that the content is unchanged.
    QFile::setPermissions(ini.path(), QFile::WriteOwner | QFile::ReadOwner);
    EXPECT_EQ(readAll(ini.path()), "[sys]\r\ndm=front\r\n");
}

TEST(ConfigFile, AValueGbkCannotHoldIsRefusedAndNothingWritten) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ASSERT_TRUE(ini.write("sys", "dm", QStringLiteral("前台")));
    const QByteArray before = readAll(ini.path());
    for (const QString& value : {QStringLiteral("paßwort"), QStringLiteral("ok\U0001F600")}) {
        EXPECT_FALSE(fitsGbk(value));
        // A multi-key write is all or nothing: the encodable "kept" key is not written either.
        EXPECT_FALSE(ini.write({{"sys", "dm", "kept"}, {"DataBaseConfig", "password", value}}));
        EXPECT_EQ(readAll(ini.path()), before);
    }
    EXPECT_TRUE(fitsGbk(QStringLiteral("收银台 a;b=c}")));
    ConnectionFields f{"db", "shop", "sa", QStringLiteral("paßwort"), ""};
    // The field GBK cannot hold is reported by its label, and writeConnectionFields then writes
    // nothing.
    EXPECT_EQ(unsavableConnectionField(f), QStringLiteral("密码"));
    EXPECT_FALSE(writeConnectionFields(ini, f));
    EXPECT_EQ(readAll(ini.path()), before);
}

TEST(ConfigFile, ConnectionKeysAsTheConnectionScreenWritesThem) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    // The file stores ';', '=' and '}' in the password as they are, and they read back unchanged.
    ConnectionFields f{"db.local", "shop", "sa", "p;w=1}", ""};
    ASSERT_TRUE(writeConnectionFields(ini, f));
    EXPECT_EQ(readAll(ini.path()),
              "[DataBaseConfig]\r\nDataSource=db.local\r\nDataBaseName=shop\r\nUserID=sa\r\n"
              "password=p;w=1}\r\nport=\r\n");
    ConnectionSettings s;
    ASSERT_TRUE(readConnectionSettings(ini, &s));
    // A missing Driver key reads as SqlServer.
    EXPECT_EQ(s.engine, Engine::SqlServer);  // no Driver key: an existing installation
    EXPECT_EQ(s.databaseName, "shop");
    EXPECT_EQ(s.password, "p;w=1}");
    EXPECT_EQ(s.port, "");

    ini.write("DataBaseConfig", "Driver", "sqlite");
    ASSERT_TRUE(readConnectionSettings(ini, &s));
    EXPECT_EQ(s.engine, Engine::SQLite);
    // A SQLite database name is taken as relative to the directory of confg.ini.
    EXPECT_EQ(s.databaseName, dir.filePath("shop"));  // beside confg.ini
    ini.write("DataBaseConfig", "Driver", "oracle");
    // An unrecognised Driver value makes the read fail.
    EXPECT_FALSE(readConnectionSettings(ini, &s));
}

TEST(ConfigFile, OdbcValuesStayOneValue) {
    ConnectionSettings s;
    s.dataSource = "srv";
    s.port = "";
    s.databaseName = "shop";
    s.userId = "sa";
    s.password = "x;Database=other;PWD={y}";
    const QString cs = odbcConnectionString(s);
    // Values are put in braces, so a ';' inside the password cannot start another key.
    EXPECT_EQ(cs, "DRIVER={FreeTDS};SERVER={srv};DATABASE={shop};UID={sa};"
                  "PWD={x;Database=other;PWD={y}};TDS_Version=7.4;ClientCharset=UTF-8");
    s.port = "1433";
    // PORT appears only when a port is set; the string above has none.
    EXPECT_TRUE(odbcConnectionString(s).contains(";PORT={1433};"));
}

// confg.ini may hold the database password: made for its owner alone, and a
// mode the administrator gave it stays when the program rewrites it.
TEST(ConfigFile, ANewFileIsTheOwnersAloneAndARewriteKeepsTheMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("confg.ini");
    IniFile ini(path);
    ASSERT_TRUE(ini.write("DataBaseConfig", "PassWord", "secret"));
    // The user's bits are the owner's as the process sees them: rw- --- ---.
    const auto unixBits = [&] { return QFile::permissions(path) & 0x0FFF; };
    EXPECT_EQ(unixBits(), QFileDevice::ReadUser | QFileDevice::WriteUser);
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup;
    // Adds group read, as an administrator might, to show that the next rewrite keeps it.
    ASSERT_TRUE(QFile::setPermissions(path, shared));
    ASSERT_TRUE(ini.write("sys", "dm", "前台1"));
    EXPECT_EQ(unixBits(), QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
}
