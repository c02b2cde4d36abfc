#include "devices/escpos_transport.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velstra {

namespace {

constexpr int kSliceMs = 50;
// A device that answers does so at once; one that gives no answers back is
// not waited for longer than this.
constexpr int kDeviceAnswerMs = 1000;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

EscPosResult fault(EscPosFault kind, QString detail = QString()) {
    return EscPosResult{kind, std::move(detail)};
}

addrinfo hintsForPrinter(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

// A host name looked up on a thread of its own, so that a name server that
// does not answer is given up at the deadline like any other wait; whichever
// of the two sides lets go last frees what was found.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    int error = 0;
    addrinfo* found = nullptr;

    // Nothing when still under way; else the error and the addresses, now the caller's.
    std::optional<std::pair<int, addrinfo*>> take() {
        std::lock_guard lock(mutex);
        if (!done) {
            return std::nullopt;
        }
        return std::pair{error, std::exchange(found, nullptr)};
    }
    void abandon() {
        std::lock_guard lock(mutex);
        abandoned = true;
        if (found) {
            ::freeaddrinfo(std::exchange(found, nullptr));
        }
    }
};

std::shared_ptr<Lookup> startLookup(const QByteArray& host, const QByteArray& port) {
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        const addrinfo hints = hintsForPrinter(0);
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
        std::lock_guard lock(lookup->mutex);
        lookup->done = true;
        lookup->error = error;
        if (lookup->abandoned) {
            if (found) {
                ::freeaddrinfo(found);
            }
        } else {
            lookup->found = found;
        }
    }).detach();
    return lookup;
}

class Channel {
public:
    Channel(const EscPosAddress& address, const EscPosTransportOptions& options)
        : m_address(address), m_options(options) {}
    ~Channel() {
        if (m_fd >= 0) {
            drain();
            ::close(m_fd);
        }
    }

    bool isDevice() const { return m_address.isDevice(); }
    bool canRead() const { return m_readable; }

    std::optional<EscPosResult> open() {
        return isDevice() ? openDevice() : connectNetwork();
    }

    // Writes every byte; a fault when the printer does not take them in time
    // or goes away.
    std::optional<EscPosResult> write(const QByteArray& bytes) {
        QDeadlineTimer deadline(m_options.timeoutMs);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                isDevice() ? ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done))
                           : ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done),
                                    MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return lost(errno);
            }
            if (!wait(POLLOUT, deadline)) {
                return fault(EscPosFault::NoAnswer);
            }
        }
        return std::nullopt;
    }

    // Reads status answers until `count` have come; bytes that are no status
    // answer (an echo, a stray byte) are passed over. Nothing when the
    // printer did not answer in time; a fault when it closed the connection.
    std::optional<EscPosResult> answers(int count, int waitMs, QByteArray* out) {
        QDeadlineTimer deadline(waitMs);
        while (out->size() < count) {
            char buffer[64];
            const ssize_t n = ::read(m_fd, buffer, std::min<size_t>(sizeof buffer, size_t(count - out->size())));
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (isEscPosStatusByte(buffer[i])) {
                        out->append(buffer[i]);
                    }
                }
                continue;
            }
            if (n == 0) {
                if (isDevice()) {
                    // A device with nothing to say reads as empty.
                    if (!wait(0, deadline)) {
                        return std::nullopt;
                    }
                    continue;
                }
                return fault(EscPosFault::ClosedMidway, QStringLiteral("连接被关闭"));
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                if (isDevice()) {
                    // Some devices cannot be read at all.
                    m_readable = false;
                    return std::nullopt;
                }
                return lost(errno);
            }
            if (!wait(POLLIN, deadline)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    // Waits until the descriptor is ready for `events` (or only for the slice
    // to pass, with no events); false once the deadline has passed.
    bool wait(short events, const QDeadlineTimer& deadline) {
        for (;;) {
            const qint64 left = deadline.remainingTime();
            if (left == 0) {
                return false;
            }
            pollfd p{m_fd, events, 0};
            const int slice = int(std::min<qint64>(left < 0 ? kSliceMs : left, kSliceMs));
            const int ready = events ? ::poll(&p, 1, slice) : (::usleep(slice * 1000), 0);
            if (m_options.whileWaiting) {
                m_options.whileWaiting();
            }
            if (ready > 0 || (ready < 0 && errno != EINTR)) {
                return true;
            }
            if (!events) {
                return !deadline.hasExpired();
            }
        }
    }

    // Lets one slice pass; false once the deadline has passed.
    bool waitFor(const QDeadlineTimer& deadline) { return wait(0, deadline); }

    EscPosResult lost(int error) {
        if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) {
            return fault(EscPosFault::ClosedMidway, systemText(error));
        }
        return fault(EscPosFault::Unreachable, systemText(error));
    }

    std::optional<EscPosResult> connectNetwork() {
        QDeadlineTimer deadline(m_options.timeoutMs);
        const QByteArray host = m_address.host.toUtf8();
        const QByteArray port = QByteArray::number(m_address.port);
        // An address in figures needs no name server.
        const addrinfo numeric = hintsForPrinter(AI_NUMERICHOST);
        addrinfo* found = nullptr;
        int lookupError = ::getaddrinfo(host.constData(), port.constData(), &numeric, &found);
        if (lookupError == EAI_NONAME) {
            const std::shared_ptr<Lookup> lookup = startLookup(host, port);
            std::optional<std::pair<int, addrinfo*>> answer;
            while (!(answer = lookup->take())) {
                if (!waitFor(deadline)) {
                    lookup->abandon();
                    return fault(EscPosFault::NoAnswer,
                                 QStringLiteral("查找主机 %1 超时").arg(m_address.host));
                }
            }
            std::tie(lookupError, found) = *answer;
        }
        if (lookupError != 0) {
            if (found) {
                ::freeaddrinfo(found);
            }
            return fault(EscPosFault::Unreachable,
                         QString::fromLocal8Bit(gai_strerror(lookupError)));
        }
        std::optional<EscPosResult> result = fault(EscPosFault::Unreachable);
        for (addrinfo* a = found; a; a = a->ai_next) {
            m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a->ai_protocol);
            if (m_fd < 0) {
                result = fault(EscPosFault::Unreachable, systemText(errno));
                continue;
            }
            const int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0) {
                result.reset();
                break;
            }
            int error = errno;
            if (error == EINPROGRESS) {
                if (!wait(POLLOUT, deadline)) {
                    result = fault(EscPosFault::NoAnswer);
                    ::close(m_fd);
                    m_fd = -1;
                    break;
                }
                socklen_t length = sizeof error;
                ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error == 0) {
                    result.reset();
                    break;
                }
            }
            result = fault(EscPosFault::Unreachable, systemText(error));
            ::close(m_fd);
            m_fd = -1;
        }
        ::freeaddrinfo(found);
        return result;
    }

    std::optional<EscPosResult> openDevice() {
        const QByteArray path = QFile::encodeName(m_address.device);
        const int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
        m_fd = ::open(path.constData(), O_RDWR | flags);
        if (m_fd < 0 && (errno == EACCES || errno == EINVAL || errno == EPERM)) {
            // Some printer devices can only be written to.
            m_fd = ::open(path.constData(), O_WRONLY | flags);
            m_readable = false;
        }
        if (m_fd < 0) {
            return fault(EscPosFault::Unreachable, systemText(errno));
        }
        // Only a character device under /dev is a printer: what the path
        // really opened is checked, so a link cannot lead anywhere else.
        struct stat info{};
        const QString opened =
            QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).symLinkTarget();
        if (::fstat(m_fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
            !opened.startsWith(QLatin1String("/dev/"))) {
            ::close(m_fd);
            m_fd = -1;
            return fault(EscPosFault::NotADevice);
        }
        if (::isatty(m_fd)) {
            // A serial printer: bytes go out as they are, nothing translated.
            termios mode{};
            if (::tcgetattr(m_fd, &mode) == 0) {
                ::cfmakeraw(&mode);
                ::tcsetattr(m_fd, TCSANOW, &mode);
            }
        }
        return std::nullopt;
    }

    // Reads what the printer still sends, so that closing does not reset the
    // connection and drop bytes the printer has not yet taken.
    void drain() {
        if (!m_readable) {
            return;
        }
        char buffer[256];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
        if (!isDevice()) {
            ::shutdown(m_fd, SHUT_WR);
        }
    }

    EscPosAddress m_address;
    const EscPosTransportOptions& m_options;
    int m_fd = -1;
    bool m_readable = true;
};

}  // namespace

EscPosResult sendToEscPosPrinter(const EscPosAddress& address, const QByteArray& bytes,
                                 const EscPosTransportOptions& options) {
    Channel channel(address, options);
    if (std::optional<EscPosResult> failed = channel.open()) {
        return *failed;
    }
    const int answerMs =
        channel.isDevice() ? std::min(options.timeoutMs, kDeviceAnswerMs) : options.timeoutMs;
    // Asked first: why it is offline, if it is, and its paper.
    const QByteArray request = escPosStatusRequest(2) + escPosStatusRequest(4);
    const int expected = 2;
    bool answering = false;
    if (channel.canRead()) {
        if (std::optional<EscPosResult> failed = channel.write(request)) {
            return *failed;
        }
        QByteArray status;
        if (std::optional<EscPosResult> failed = channel.answers(expected, answerMs, &status)) {
            return *failed;
        }
        answering = status.size() == expected;
        if (!answering && !channel.isDevice()) {
            return fault(EscPosFault::NoAnswer);
        }
        if (answering) {
            switch (escPosCondition(status.at(0), status.at(1))) {
                case EscPosCondition::CoverOpen:
                    return fault(EscPosFault::CoverOpen);
                case EscPosCondition::PaperOut:
                    return fault(EscPosFault::PaperOut);
                case EscPosCondition::Error:
                    return fault(EscPosFault::PrinterError);
                case EscPosCondition::Ready:
                    break;
            }
        }
    }
    if (std::optional<EscPosResult> failed = channel.write(bytes)) {
        return *failed;
    }
    if (!answering) {
        return {};
    }
    // The answer comes after every byte before it has been taken.
    if (std::optional<EscPosResult> failed = channel.write(escPosStatusRequest(1))) {
        return *failed;
    }
    QByteArray confirmed;
    if (std::optional<EscPosResult> failed = channel.answers(1, answerMs, &confirmed)) {
        return *failed;
    }
    if (confirmed.isEmpty()) {
        return fault(EscPosFault::NoAnswer);
    }
    return {};
}

}  // namespace velstra
