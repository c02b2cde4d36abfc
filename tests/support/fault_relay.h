#pragma once
// A TCP relay between a test's session and PostgreSQL that breaks the link on
// cue, as the internet between a shop and its head office does: it lets the
// packet with a chosen statement through and then cuts the link before the
// answer comes back, stalls every link (nothing forwarded, nothing closed), or
// cuts every link at once. New connections are relayed as usual after a cut.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velstra::test {

class FaultRelay {
public:
    explicit FaultRelay(int targetPort) : m_targetPort(targetPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 64) != 0) {
            throw std::runtime_error("relay: cannot listen");
        }
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~FaultRelay() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        // Joined without the lock: a link still forwarding takes it.
        std::vector<std::thread> links;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            links.swap(m_links);
        }
        for (std::thread& t : links) {
            t.join();
        }
    }

    int port() const { return m_port; }

    // The next chunk from the client holding needle (compared without regard to
    // case) reaches the server; then that link is closed both ways at once, so
    // the client never reads the answer. Once. With refuseAfter, new connections
    // are closed as soon as they come, until acceptAgain(): the head office
    // cannot be reached for a while.
    void cutAfterForwarding(const std::string& needle, bool refuseAfter = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_needle = lower(needle);
        m_refuseAfterCut = refuseAfter;
        m_dropCutChunk = false;
    }
    // The same, but that chunk is lost on the way: the server never gets it.
    void cutBeforeForwarding(const std::string& needle, bool refuseAfter = false) {
        cutAfterForwarding(needle, refuseAfter);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropCutChunk = true;
    }
    void acceptAgain() { m_refusing = false; }
    // The same, after the chunks-th chunk the client sends from now on,
    // whatever it holds. disarm() forgets a cut that has not happened.
    void cutAfterChunks(int chunks) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunksLeft = chunks;
    }
    void disarm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_needle.clear();
        m_chunksLeft = 0;
    }
    int cuts() const { return m_cuts.load(); }
    bool cutDone() const { return m_cuts.load() > 0; }

    // Every link stops forwarding both ways, nothing closed, until resume().
    void stall() { m_stalled = true; }
    void resume() { m_stalled = false; }

    // Closes every link now; links made later are relayed as usual.
    void cutAll() { ++m_cutAllGeneration; }

private:
    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

    int connectTarget() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(m_targetPort));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void acceptLoop() {
        while (!m_stop) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0) {
                if (m_stop) {
                    return;
                }
                continue;
            }
            if (m_refusing) {
                ::close(client);
                continue;
            }
            const int server = connectTarget();
            if (server < 0) {
                ::close(client);
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_links.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    // True when this chunk is the one to cut at (and forgets the cue); drop
    // then says whether it is lost rather than forwarded.
    bool cutAt(const std::string& chunk, bool* drop) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_chunksLeft > 0) {
            if (--m_chunksLeft > 0) {
                return false;
            }
        } else if (m_needle.empty() || lower(chunk).find(m_needle) == std::string::npos) {
            return false;
        }
        m_needle.clear();
        *drop = std::exchange(m_dropCutChunk, false);
        if (m_refuseAfterCut) {
            m_refusing = true;
        }
        return true;
    }

    static bool writeAll(int fd, const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t w = ::write(fd, data + done, size - done);
            if (w <= 0) {
                return false;
            }
            done += static_cast<size_t>(w);
        }
        return true;
    }

    void pump(int client, int server) {
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int generation = m_cutAllGeneration.load();
        std::vector<char> buffer(1 << 16);
        bool open = true;
        while (open && !m_stop && m_cutAllGeneration.load() == generation) {
            if (m_stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    open = false;
                    break;
                }
                const bool fromClient = i == 0;
                const int to = fromClient ? server : client;
                bool drop = false;
                const bool cut = fromClient && cutAt(std::string(buffer.data(), static_cast<size_t>(n)), &drop);
                if (!drop && !writeAll(to, buffer.data(), static_cast<size_t>(n))) {
                    open = false;
                    break;
                }
                if (cut) {
                    // The client is cut off at once; the server gets what was sent,
                    // then the end of the stream, and its answer is read and dropped
                    // (closing on an unread answer would reset the connection and
                    // could throw away what it has not read yet).
                    ++m_cuts;
                    ::shutdown(client, SHUT_RDWR);
                    ::close(client);
                    client = -1;
                    ::shutdown(server, SHUT_WR);
                    drain(server);
                    open = false;
                }
            }
        }
        if (client >= 0) {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
        ::close(server);
    }

    // Reads until the peer closes, at most a few seconds.
    static void drain(int fd) {
        char sink[4096];
        for (int waited = 0; waited < 5000; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::read(fd, sink, sizeof sink) <= 0) {
                return;
            }
        }
    }

    int m_targetPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_refusing{false};
    bool m_refuseAfterCut = false;
    bool m_dropCutChunk = false;
    std::atomic<int> m_cutAllGeneration{0};
    std::atomic<int> m_cuts{0};
    std::mutex m_mutex;
    std::string m_needle;
    int m_chunksLeft = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_links;
};

}  // namespace velstra::test
