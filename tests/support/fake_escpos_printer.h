#pragma once
// A receipt printer on the loopback interface for tests: a TCP server on its
// own thread that records the bytes of every connection and answers status
// requests (DLE EOT) as a printer in the chosen state would. It can also be out
// of paper, have its cover open, refuse connections, never answer, or close
// the connection part way through a printout. And a reader that turns
// ESC/POS bytes back into commands and printed lines.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace velstra::test {

class FakeEscPosPrinter {
public:
    enum class Mode {
        Ready,
        PaperOut,
        CoverOpen,
        Refuse,       // nothing listens on the port
        NeverAnswer,  // takes the connection and the bytes, answers nothing
        CloseMidway,  // answers the state, then closes after closeAfter bytes more
    };

    explicit FakeEscPosPrinter(Mode mode = Mode::Ready);
    ~FakeEscPosPrinter();

    quint16 port() const { return m_port; }
    // escpos://127.0.0.1:PORT
    QString address() const;

    std::atomic<Mode> mode;
    std::atomic<int> closeAfter{40};

    // The bytes of each connection, in the order the connections came.
    QList<QByteArray> connections() const;
    // Every byte received, the connections one after another.
    QByteArray received() const;
    // Waits until no connection is open any more (false after 5 s).
    bool waitUntilIdle() const;

private:
    void run();
    void serve(int client);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_connections;
    std::thread m_thread;
};

// One printed text line: where it was printed and how.
struct EscPosLine {
    int y = 0;  // dots fed before it, from the start of the document
    int x = 0;
    bool doubled = false;
    QString text;  // decoded from GBK
};

struct DecodedEscPos {
    QStringList dump;  // one command or text per entry: "ESC J 100", "“储值卡消费单”"
    QList<EscPosLine> lines;
    int initialisations = 0;
    int chineseMode = 0;
    int cuts = 0;
    int drawerKicks = 0;
    int statusRequests = 0;
    int printWidth = 0;  // GS W, in dots
    QStringList unknown;  // bytes that are no command this reader knows
};

DecodedEscPos decodeEscPos(const QByteArray& bytes);

}  // namespace velstra::test
