/*
 * Provides a loopback listening socket whose port the kernel picks and reports through port(),
 * plus an acceptor thread that opens a fresh connection to the target for each accepted client and
 * hands the pair to a pump thread of its own. Each pump keeps two time-stamped queues, one per
 * direction, and writes every chunk once its due time has passed. The round-trip counter is atomic
 * because every pump thread increments it. The destructor raises m_stop and closes the listener so
 * accept fails, then joins the acceptor and each pump.
 */
#pragma once
// A TCP relay between the program and PostgreSQL for the benchmarks: it counts
// the round trips (each time the client speaks again after the server answered)
// and can hold every chunk back for a fixed time in each direction, a slow link
// made in user space.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class LinkRelay {
public:
    LinkRelay(std::string targetHost, int targetPort, int delayMs)
        : m_host(std::move(targetHost)), m_port(targetPort), m_delay(delayMs) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // sin_port stays zero from the value initialisation, so bind takes any free port;
        // getsockname below reads back which.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 64) != 0) {
            throw std::runtime_error("relay: cannot listen");
        }
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_listenPort = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LinkRelay() {
        // Set before the listener is shut down, so the acceptor, woken by accept failing, sees it
        // and returns rather than retrying.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        // Each pump rechecks m_stop after a poll of at most 200 ms, so these joins end even on
        // links that stay open.
        for (std::thread& t : m_links) {
            t.join();
        }
    }

    int port() const { return m_listenPort; }
    long roundTrips() const { return m_roundTrips.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    int connectTarget() const {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // On a failed lookup acceptLoop closes the client at once.
        if (::getaddrinfo(m_host.c_str(), std::to_string(m_port).c_str(), &hints, &found) != 0) {
            return -1;
        }
        int fd = -1;
        // Tries each resolved address in order and keeps the first that connects; fd is reset to
        // -1 so running out of addresses returns -1.
        for (addrinfo* p = found; p; p = p->ai_next) {
            fd = ::socket(p->ai_family, p->ai_socktype, p->ai_protocol);
            if (fd >= 0 && ::connect(fd, p->ai_addr, p->ai_addrlen) == 0) {
                break;
            }
            if (fd >= 0) {
                ::close(fd);
            }
            fd = -1;
        }
        ::freeaddrinfo(found);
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
            const int server = connectTarget();
            if (server < 0) {
                ::close(client);
                continue;
            }
            // m_links grows only on this thread, and the destructor walks it only after joining
            // this thread.
            m_links.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    // Moves bytes both ways, each chunk delivered m_delay after it arrived.
    void pump(int client, int server) {
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::deque<Chunk> toServer, toClient;
        // Starts true so the client's first chunk counts. Example: query, answer, query gives 2
        // trips; two client chunks in a row before any answer count once.
        bool lastFromServer = true;
        bool open = true;
        std::vector<char> buffer(1 << 16);
        while (open && !m_stop) {
            // The 200 ms cap shrinks to the time left before the earliest due chunk in either
            // queue, clamped at 0 when one is overdue; a front chunk due in 35 ms makes poll wait
            // at most 35 ms.
            int timeout = 200;
            const auto now = Clock::now();
            for (const auto* q : {&toServer, &toClient}) {
                if (!q->empty()) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          q->front().due - now)
                                          .count();
                    timeout = std::min<int>(timeout, std::max<long>(0, wait));
                }
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR are read too, so a closed or broken side reads 0 or less and
                // ends the link.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    open = false;
                    break;
                }
                const bool fromClient = i == 0;
                if (fromClient && lastFromServer) {
                    ++m_roundTrips;
                }
                lastFromServer = !fromClient;
                (fromClient ? toServer : toClient)
                    .push_back({Clock::now() + std::chrono::milliseconds(m_delay),
                                std::string(buffer.data(), static_cast<size_t>(n))});
            }
            const auto later = Clock::now();
            for (auto [q, fd] : {std::pair{&toServer, server}, std::pair{&toClient, client}}) {
                while (!q->empty() && q->front().due <= later) {
                    const std::string& b = q->front().bytes;
                    size_t done = 0;
                    while (done < b.size()) {
                        // Loops because write may take only part of a chunk.
                        const ssize_t w = ::write(fd, b.data() + done, b.size() - done);
                        if (w <= 0) {
                            open = false;
                            break;
                        }
                        done += static_cast<size_t>(w);
                    }
                    q->pop_front();
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    std::string m_host;
    int m_port;
    int m_delay;
    int m_listen = -1;
    int m_listenPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_roundTrips{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_links;
};
