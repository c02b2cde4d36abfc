// What FreeTDS really sends to SQL Server: a loopback peer answers the pre-login
// and decodes the TDS 7 login packet, so that each connection value is checked
// as the server would receive it.

#include "core/db_session.h"

#include <QString>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velstra;

namespace {

// received stays false unless a login message actually arrived; the strings are what the client
// sent.
struct LoginSeen {
    bool received = false;
    QString user;
    QString password;
    QString database;
};

// Listens on a loopback port for one connection and records its login.
class TdsLoginPeer {
public:
    // Binding port 0 lets the kernel choose a free loopback port, which getsockname then reads
    // back. The serving thread starts last, after the port is known.
    TdsLoginPeer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Joining may wait, because serve() waits up to 15 s for a connection that might never come.
    ~TdsLoginPeer() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // Valid once the client has given up (after open() returned).
    const LoginSeen& seen() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_seen;
    }

private:
    // Each wait for data is limited to 5 s. A timeout, a read error or the peer closing all return
    // false.
    static bool readFully(int fd, unsigned char* buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                return false;
            }
            const ssize_t r = ::read(fd, buf + got, n - got);
            if (r <= 0) {
                return false;
            }
            got += static_cast<size_t>(r);
        }
        return true;
    }

    // One whole TDS message (its packets joined); false when the client went away.
    static bool readMessage(int fd, unsigned char* type, std::vector<unsigned char>* payload) {
        payload->clear();
        for (;;) {
            unsigned char header[8];
            if (!readFully(fd, header, 8)) {
                return false;
            }
            // The 8-byte TDS header holds the packet length big-endian in bytes 2 and 3, header
            // included. Example: 0x00 0x34 gives 52, leaving 44 payload bytes.
            const size_t length = (size_t(header[2]) << 8) | header[3];
            if (length < 8) {
                return false;
            }
            std::vector<unsigned char> part(length - 8);
            if (!readFully(fd, part.data(), part.size())) {
                return false;
            }
            *type = header[0];
            payload->insert(payload->end(), part.begin(), part.end());
            // Status bit 0x01 marks the last packet, so the payloads of earlier packets are joined
            // in order until it appears.
            if (header[1] & 0x01) {  // end of message
                return true;
            }
        }
    }

    // The login record's offset table starts at byte 36. Each field has four bytes: a
    // little-endian offset and a little-endian count of UTF-16 characters. Example: field 2 reads
    // bytes 44 to 47. A record too short for either the entry or the text gives an empty string.
    static QString ucs2(const std::vector<unsigned char>& p, int field, bool obfuscated) {
        const size_t at = 36 + 4 * size_t(field);
        if (p.size() < at + 4) {
            return QString();
        }
        const size_t offset = p[at] | (p[at + 1] << 8);
        const size_t chars = p[at + 2] | (p[at + 3] << 8);
        if (p.size() < offset + 2 * chars) {
            return QString();
        }
        QString text;
        for (size_t i = 0; i < chars; ++i) {
            unsigned char lo = p[offset + 2 * i];
            unsigned char hi = p[offset + 2 * i + 1];
            // Undoes the client's scrambling in reverse order: XOR first, then swap nibbles.
            // Example: 0xB3 XOR 0xA5 is 0x16, and the swap gives 0x61.
            if (obfuscated) {
                // Each byte was nibble-swapped, then XORed with 0xA5.
                auto clear = [](unsigned char b) {
                    b ^= 0xA5;
                    return static_cast<unsigned char>((b << 4) | (b >> 4));
                };
                lo = clear(lo);
                hi = clear(hi);
            }
            text += QChar(char16_t(lo | (hi << 8)));
        }
        return text;
    }

    void serve() {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 15000) <= 0) {
            return;
        }
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        unsigned char type = 0;
        std::vector<unsigned char> payload;
        // 0x12 is the TDS pre-login message. After the reply the client's next message is read in
        // its place.
        if (readMessage(fd, &type, &payload) && type == 0x12) {
            // Pre-login answer: version, and encryption not supported.
            const unsigned char answer[] = {0x04, 0x01, 0x00, 26,   0x00, 0x00, 0x01, 0x00,
                                            0x00, 0x00, 11,   0x00, 6,    0x01, 0x00, 17,
                                            0x00, 1,    0xFF, 16,   0,    0,    0,    0,
                                            0,    0x02};
            ::write(fd, answer, sizeof answer);
            readMessage(fd, &type, &payload);
        }
        // 0x10 is the TDS 7 login message. It is recorded even if the client skipped pre-login.
        // Fields 1, 2 and 8 hold user, password and database, and only the password is scrambled.
        if (type == 0x10) {
            m_seen.received = true;
            m_seen.user = ucs2(payload, 1, false);
            m_seen.password = ucs2(payload, 2, true);
            m_seen.database = ucs2(payload, 8, false);
        }
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    LoginSeen m_seen;
};

// Opening the session makes FreeTDS send a real login to the peer. The peer records it and hangs
// up, so open() must throw. peer.seen() then waits for the serving thread and returns what
// arrived.
LoginSeen loginAsSent(const QString& user, const QString& password, const QString& database) {
    TdsLoginPeer peer;
    ConnectionSettings s;
    s.engine = Engine::SqlServer;
    s.dataSource = "127.0.0.1";
    s.port = QString::number(peer.port());
    s.databaseName = database;
    s.userId = user;
    s.password = password;
    DbSession dm("tds-peer");
    EXPECT_THROW(dm.open(s), DbError);  // the peer closes after the login
    return peer.seen();
}

}  // namespace

TEST(FreeTdsLogin, EachValueArrivesExactlyAsTyped) {
    const struct {
        QString user, password, database;
    } cases[] = {
        {"sa", "plain", "shop"},
        {"sa", "a;b=c", "shop"},
        {"sa", "p}w", "shop"},
        {"sa", "{x}", "shop"},
        {"sa", "}}", "shop"},
        {"sa", "a}", "shop"},
        {"sa", "a} ;b", "shop"},
        {"sa", "x;Database=other;PWD={y}", "shop"},
        {"s}a", "x", "sh}op"},
        {QStringLiteral("收银"), QStringLiteral("密码 1"), QStringLiteral("门店")},
    };
    for (const auto& c : cases) {
        const LoginSeen seen = loginAsSent(c.user, c.password, c.database);
        ASSERT_TRUE(seen.received) << c.password.toStdString();
        EXPECT_EQ(seen.user, c.user);
        EXPECT_EQ(seen.password, c.password);
        EXPECT_EQ(seen.database, c.database);
    }
}

// "};" would end the value and begin a key of its own (another database, say):
// such a value is refused before anything is sent.
TEST(FreeTdsLogin, AValueTheDriverCannotCarryIsRefusedByName) {
    ConnectionSettings s;
    s.engine = Engine::SqlServer;
    s.dataSource = "127.0.0.1";
    s.port = "1";
    s.databaseName = "shop";
    s.userId = "sa";
    s.password = "x};DATABASE={other";
    // odbcUnpassableField names the first field whose value contains the brace-semicolon sequence.
    // Here it is the password.
    EXPECT_EQ(odbcUnpassableField(s), QStringLiteral("密码"));
    DbSession dm("tds-refused");
    try {
        dm.open(s);
        FAIL() << "opened";
    } catch (const DbError& e) {
        // The refusal names that field in quotation marks. FAIL stops the test if open() succeeds.
        EXPECT_TRUE(e.text().contains(QStringLiteral("“密码”"))) << e.text().toStdString();
    }
    s.password = "ok";
    s.databaseName = "a};UID={b";
    // With the password made acceptable, the database name becomes the field reported.
    EXPECT_EQ(odbcUnpassableField(s), QStringLiteral("数据库名"));
}
