/*
 * Runs a fake ESC/POS printer on a loopback port and decodes what it received. The constructor
 * starts a thread whose run loop accepts one connection at a time and passes it to serve, which
 * appends every byte to the last entry of m_connections under m_mutex and replies to DLE EOT
 * requests according to mode. m_busy is set around each served connection for waitUntilIdle.
 * decodeEscPos is independent of the server: it turns recorded bytes into a command dump,
 * positioned lines and counters.
 */
#include "support/fake_escpos_printer.h"

#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velstra::test {

namespace {

int listenOnLoopback(quint16* port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    if (listen) {
        ::listen(fd, 4);
    }
    return fd;
}

// What a printer in that mode answers to DLE EOT n.
char statusAnswer(FakeEscPosPrinter::Mode mode, int n) {
    using Mode = FakeEscPosPrinter::Mode;
    switch (n) {
        case 1:  // printer: offline when the cover is open or the paper out
            return mode == Mode::PaperOut || mode == Mode::CoverOpen ? 0x1A : 0x12;
        case 2:  // offline cause: bit 2 cover open, bit 5 stopped at paper end
            return mode == Mode::CoverOpen ? 0x16 : mode == Mode::PaperOut ? 0x32 : 0x12;
        case 4:  // paper sensor: bits 2,3 near end, bits 5,6 paper end
            return mode == Mode::PaperOut ? 0x7E : 0x12;
        default:
            return 0x12;
    }
}

}  // namespace

// In Refuse mode no thread starts and m_listener stays -1, so the destructor has nothing to join
// or close.
FakeEscPosPrinter::FakeEscPosPrinter(Mode initial) : mode(initial) {
    if (initial == Mode::Refuse) {
        // A port that was free a moment ago and has no listener.
        ::close(listenOnLoopback(&m_port, false));
        return;
    }
    m_listener = listenOnLoopback(&m_port, true);
    m_thread = std::thread([this] { run(); });
}

FakeEscPosPrinter::~FakeEscPosPrinter() {
    // run and serve poll with a 20 ms time-out and check m_stop after each poll, so the join below
    // returns soon after this.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

QString FakeEscPosPrinter::address() const {
    return QStringLiteral("escpos://127.0.0.1:%1").arg(m_port);
}

QList<QByteArray> FakeEscPosPrinter::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

// Connections are joined with no separator: "AB" and "C" give "ABC".
QByteArray FakeEscPosPrinter::received() const {
    QByteArray all;
    for (const QByteArray& bytes : connections()) {
        all += bytes;
    }
    return all;
}

// Only connections that run has already accepted count, so a call made before the client connects
// returns true at once.
bool FakeEscPosPrinter::waitUntilIdle() const {
    QDeadlineTimer deadline(5000);
    while (m_busy && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    return !m_busy;
}

void FakeEscPosPrinter::run() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        m_busy = true;
        {
            std::lock_guard lock(m_mutex);
            // serve appends to last(), which is this entry because connections are served one at a
            // time on this thread.
            m_connections << QByteArray();
        }
        serve(client);
        ::close(client);
        m_busy = false;
    }
}

void FakeEscPosPrinter::serve(int client) {
    // DLE EOT is answered at once wherever it comes in the stream, as a
    // printer answers real-time requests.
    QByteArray tail;  // the last bytes, for a request split over two reads
    qsizetype sinceAnswer = -1;  // bytes after the first answer, for CloseMidway
    while (!m_stop) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        QByteArray chunk(buffer, n);
        // Example with closeAfter 40: after the first answer, reads of 30 and then 15 bytes leave
        // room 40 and then 10, so only 10 bytes of the second read are recorded and the connection
        // closes.
        if (mode == Mode::CloseMidway && sinceAnswer >= 0) {
            const qsizetype room = closeAfter - sinceAnswer;
            if (chunk.size() >= room) {
                std::lock_guard lock(m_mutex);
                m_connections.last() += chunk.left(std::max<qsizetype>(room, 0));
                return;
            }
            sinceAnswer += chunk.size();
        }
        {
            std::lock_guard lock(m_mutex);
            m_connections.last() += chunk;
        }
        // tail keeps the last two bytes of the previous read so a request split across reads is
        // still found.
        const QByteArray seen = tail + chunk;
        QByteArray answers;
        // A request counts once: when its last byte is in this chunk.
        for (qsizetype i = 0; i + 2 < seen.size(); ++i) {
            // Positions ending inside tail were answered on the previous read. Example: tail 10 04
            // and chunk 01 give i = 0 with i + 2 = 2, which is in the chunk, so it is answered
            // now.
            if (i + 2 >= tail.size() && seen.at(i) == 0x10 && seen.at(i + 1) == 0x04) {
                answers.append(statusAnswer(mode, seen.at(i + 2)));
            }
        }
        tail = seen.right(2);
        if (mode == Mode::NeverAnswer || answers.isEmpty()) {
            continue;
        }
        // Only the first reply starts the CloseMidway count; later replies do not reset it.
        if (mode == Mode::CloseMidway && sinceAnswer < 0) {
            sinceAnswer = 0;
        }
        ::send(client, answers.constData(), size_t(answers.size()), MSG_NOSIGNAL);
    }
}

DecodedEscPos decodeEscPos(const QByteArray& bytes) {
    DecodedEscPos d;
    QStringDecoder gbk("GBK");
    int y = 0;
    int x = 0;
    bool doubled = false;
    QByteArray text;
    // Reads past the end give -1, so a command cut short at the end of the bytes still decodes,
    // with -1 as its arguments.
    const auto u8 = [&](qsizetype i) { return i < bytes.size() ? int(quint8(bytes.at(i))) : -1; };
    // Little-endian: bytes 0x40 0x01 give 64 + 256 = 320.
    const auto word = [&](qsizetype i) { return u8(i) + 256 * u8(i + 1); };
    // Text waits in the buffer until a feed prints it.
    const auto printBuffer = [&] {
        if (text.isEmpty()) {
            return;
        }
        // The line records the current y and x; x is then reset, so ESC $ applies to one line, and
        // only ESC J moves y.
        d.lines << EscPosLine{y, x, doubled, gbk.decode(text)};
        text.clear();
        x = 0;
    };
    // Dumps the pending text without clearing it; only printBuffer clears text.
    const auto flushText = [&] {
        if (!text.isEmpty()) {
            d.dump << QStringLiteral("“") + QString(QStringDecoder("GBK").decode(text)) +
                          QStringLiteral("”");
        }
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const int b = u8(i);
        // Bytes from 0x20 up, except 0x7F, are text; a byte of 0x81 or more takes the next byte
        // with it whatever that byte is, and as the very last byte it is taken alone.
        if (b >= 0x20 && b != 0x7F) {
            // A GBK character takes two bytes, the second of which may look like ASCII.
            const qsizetype length = b >= 0x81 && i + 1 < bytes.size() ? 2 : 1;
            text += bytes.mid(i, length);
            i += length;
            continue;
        }
        flushText();
        const int a = u8(i + 1);
        QString command;
        qsizetype length = 1;
        if (b == 0x1B && a == '@') {
            command = QStringLiteral("ESC @");
            length = 2;
            ++d.initialisations;
            doubled = false;
        } else if (b == 0x1B && a == 'J') {
            command = QStringLiteral("ESC J %1").arg(u8(i + 2));
            length = 3;
            printBuffer();
            // The buffered line prints at the y before this feed; y then grows by n dots.
            y += u8(i + 2);
        } else if (b == 0x1B && a == '$') {
            x = word(i + 2);
            command = QStringLiteral("ESC $ %1").arg(x);
            length = 4;
        } else if (b == 0x1B && a == 'p') {
            command = QStringLiteral("ESC p %1 %2 %3").arg(u8(i + 2)).arg(u8(i + 3)).arg(u8(i + 4));
            length = 5;
            ++d.drawerKicks;
        } else if (b == 0x1C && a == '&') {
            command = QStringLiteral("FS &");
            length = 2;
            ++d.chineseMode;
        } else if (b == 0x1C && a == '!') {
            command = QStringLiteral("FS ! 0x%1").arg(u8(i + 2), 2, 16, QLatin1Char('0'));
            length = 3;
        } else if (b == 0x1D && a == '!') {
            command = QStringLiteral("GS ! 0x%1").arg(u8(i + 2), 2, 16, QLatin1Char('0'));
            doubled = u8(i + 2) == 0x11;
            length = 3;
        } else if (b == 0x1D && a == 'L') {
            command = QStringLiteral("GS L %1").arg(word(i + 2));
            length = 4;
        } else if (b == 0x1D && a == 'W') {
            d.printWidth = word(i + 2);
            command = QStringLiteral("GS W %1").arg(d.printWidth);
            length = 4;
        } else if (b == 0x1D && a == 'V' && u8(i + 2) == 66) {
            command = QStringLiteral("GS V 66 %1").arg(u8(i + 3));
            length = 4;
            printBuffer();
            ++d.cuts;
        } else if (b == 0x10 && a == 0x04) {
            command = QStringLiteral("DLE EOT %1").arg(u8(i + 2));
            length = 3;
            ++d.statusRequests;
        } else if (b == 0x0A) {
            command = QStringLiteral("LF");
            printBuffer();
        } else {
            // An unknown byte advances one position only, so any bytes after it are decoded as
            // text or commands.
            command = QStringLiteral("0x%1?").arg(b, 2, 16, QLatin1Char('0'));
            d.unknown << command;
        }
        d.dump << command;
        i += length;
    }
    // Text with no feed or cut after it still gets a dump entry and a line.
    flushText();
    printBuffer();
    return d;
}

}  // namespace velstra::test
