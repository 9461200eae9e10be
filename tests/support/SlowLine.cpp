#include "SlowLine.h"

#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

void nonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The delay is the line's; Nagle's algorithm would add its own on top.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Bytes read from one side, due at the other side at a fixed time.
struct Chunk
{
    Clock::time_point due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

// One direction of one connection.
struct Direction
{
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    bool ended = false;   // `from` said it sends no more
    bool shutDown = false; // and `to` was told, after the queue went out
};

struct Connection
{
    Direction up;   // client to server
    Direction down; // server to client
    bool serverSpoke = true; // the first client bytes open a turn
    bool broken = false;
};

} // namespace

struct SlowLine::Loop
{
    int listener = -1;
    int wake = -1;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    Clock::duration delay{};
    std::list<Connection> connections;
    std::vector<int> held; // clients taken in hold mode, never read from nor answered
    bool trace = qEnvironmentVariableIsSet("KOVANTEL_SLOWLINE_TRACE");

    ~Loop()
    {
        for (Connection& c : connections) {
            close(c.up.from);
            close(c.up.to);
        }
        for (const int client : held)
            close(client);
        if (listener >= 0)
            close(listener);
        if (wake >= 0)
            close(wake);
    }
};

SlowLine::SlowLine(const QString& targetHost, int targetPort, double oneWayMs) : m_loop(std::make_unique<Loop>())
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(targetPort);
    if (getaddrinfo(targetHost.toUtf8().constData(), port.c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("slow line: unknown host " + targetHost.toStdString());
    std::memcpy(&m_loop->target, found->ai_addr, found->ai_addrlen);
    m_loop->targetLength = found->ai_addrlen;
    freeaddrinfo(found);
    m_loop->delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(oneWayMs));

    m_loop->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof self;
    if (m_loop->listener < 0 || bind(m_loop->listener, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        listen(m_loop->listener, 64) != 0 ||
        getsockname(m_loop->listener, reinterpret_cast<sockaddr*>(&self), &length) != 0)
        throw std::runtime_error("slow line: cannot listen");
    m_port = ntohs(self.sin_port);
    fcntl(m_loop->listener, F_SETFL, fcntl(m_loop->listener, F_GETFL) | O_NONBLOCK);
    m_loop->wake = eventfd(0, EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

SlowLine::~SlowLine()
{
    m_stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_loop->wake, &one, sizeof one);
    m_thread.join();
}

void SlowLine::cut()
{
    m_cut = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_loop->wake, &one, sizeof one);
    // Done once the loop has taken it.
    while (m_cut)
        std::this_thread::yield();
}

void SlowLine::hold(bool on)
{
    m_hold = on;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_loop->wake, &one, sizeof one);
}

QString SlowLine::route(const QString& connectionString) const
{
    // "host/port:path" or "host:path"; the path keeps its own colons (none on Linux).
    static const QRegularExpression server(QStringLiteral("^[^:/]+(/[0-9]+)?:"));
    QString routed = connectionString;
    return routed.replace(server, QStringLiteral("127.0.0.1/%1:").arg(m_port));
}

namespace {

// Reads what is there into a chunk due after the delay; false when the side ended.
bool readInto(Direction& d, Clock::duration delay, bool& gotBytes)
{
    gotBytes = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(d.from, buffer, sizeof buffer, 0);
        if (n > 0) {
            // Read the same moment: one chunk, so that the far side sees one arrival.
            if (!gotBytes)
                d.queue.push_back({Clock::now() + delay, {}, 0});
            d.queue.back().bytes.insert(d.queue.back().bytes.end(), buffer, buffer + n);
            gotBytes = true;
            continue;
        }
        if (n == 0) {
            d.ended = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Sends the chunks that are due; false on a broken side.
bool sendDue(Direction& d, Clock::time_point now)
{
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& c = d.queue.front();
        while (c.sent < c.bytes.size()) {
            const ssize_t n = send(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        d.queue.pop_front();
    }
    if (d.ended && d.queue.empty() && !d.shutDown) {
        shutdown(d.to, SHUT_WR);
        d.shutDown = true;
    }
    return true;
}

// For whoever hunts round trips: the operation code that opens each turn (the first word
// of a Firebird packet, big-endian) and the bytes the client sent with it.
void TraceTurn(const std::vector<char>& bytes)
{
    unsigned op = 0;
    for (std::size_t k = 0; k < 4 && k < bytes.size(); ++k)
        op = (op << 8) | static_cast<unsigned char>(bytes[k]);
    std::fprintf(stderr, "slow line: turn, operation %u, %zu bytes\n", op, bytes.size());
}

bool waitsToSend(const Direction& d, Clock::time_point now)
{
    return !d.queue.empty() && d.queue.front().due <= now;
}

} // namespace

void SlowLine::run()
{
    Loop& loop = *m_loop;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool holding = m_hold;
        // Wait until something arrives or the next chunk falls due.
        Clock::time_point next = Clock::time_point::max();
        std::vector<pollfd> fds{{loop.wake, POLLIN, 0}, {loop.listener, POLLIN, 0}};
        for (Connection& c : loop.connections) {
            if (holding)
                break;
            for (Direction* d : {&c.up, &c.down}) {
                if (!d->queue.empty() && d->queue.front().due > now)
                    next = std::min(next, d->queue.front().due);
                // A side that ended, or that nothing waits for, would report its hang-up
                // again and again: it is left out (a negative descriptor is skipped).
                fds.push_back({d->ended ? -1 : d->from, POLLIN, 0});
                fds.push_back({waitsToSend(*d, now) ? d->to : -1, POLLOUT, 0});
            }
        }
        timespec timeout{};
        timespec* wait = nullptr;
        if (next != Clock::time_point::max()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            wait = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(loop.wake, &count, sizeof count);
            if (m_stop)
                return;
            if (m_cut) {
                for (Connection& c : loop.connections)
                    c.broken = true;
                for (const int client : loop.held)
                    close(client);
                loop.held.clear();
                m_cut = false;
            }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int client = accept(loop.listener, nullptr, nullptr);
                if (client < 0)
                    break;
                if (m_hold) {
                    loop.held.push_back(client);
                    ++m_connections;
                    continue;
                }
                const int server = socket(loop.target.ss_family, SOCK_STREAM, 0);
                if (server < 0 ||
                    connect(server, reinterpret_cast<sockaddr*>(&loop.target), loop.targetLength) != 0) {
                    close(client);
                    if (server >= 0)
                        close(server);
                    continue;
                }
                nonBlocking(client);
                nonBlocking(server);
                Connection& c = loop.connections.emplace_back();
                c.up.from = c.down.to = client;
                c.up.to = c.down.from = server;
                ++m_connections;
            }
        }
        const Clock::time_point after = Clock::now();
        for (Connection& c : loop.connections) {
            if (holding)
                break; // the bytes stay where they are until the hold ends
            bool got = false;
            if (!c.up.ended) {
                c.broken |= !readInto(c.up, loop.delay, got);
                if (got && c.serverSpoke) {
                    ++m_roundTrips;
                    c.serverSpoke = false;
                    if (loop.trace)
                        TraceTurn(c.up.queue.back().bytes);
                }
            }
            if (!c.down.ended) {
                c.broken |= !readInto(c.down, loop.delay, got);
                c.serverSpoke |= got;
            }
            c.broken |= !sendDue(c.up, after) || !sendDue(c.down, after);
        }
        loop.connections.remove_if([](Connection& c) {
            const bool done = c.broken || (c.up.shutDown && c.down.shutDown);
            if (done) {
                close(c.up.from);
                close(c.up.to);
            }
            return done;
        });
    }
}

} // namespace testsupport
