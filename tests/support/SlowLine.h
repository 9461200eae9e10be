#pragma once

// A slow line between a client and a server on this machine: a TCP relay that holds every
// byte for a fixed time in each direction, as a line to a branch office does, and counts the
// round trips that crossed it. Runs on a thread of its own; connections are relayed from the
// start to the end of its life, any number of them, each in its own byte order. With
// KOVANTEL_SLOWLINE_TRACE set it names the operation that opens each turn on stderr.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace testsupport {

class SlowLine
{
public:
    // Listens on 127.0.0.1 (a free port) and forwards to targetHost:targetPort, each
    // direction held back `oneWayMs` milliseconds: 15 gives a round trip of 30 ms.
    SlowLine(const QString& targetHost, int targetPort, double oneWayMs);
    ~SlowLine();
    SlowLine(const SlowLine&) = delete;
    SlowLine& operator=(const SlowLine&) = delete;

    int port() const { return m_port; }
    // A Firebird connection string ("host/port:path") led through this line instead.
    QString route(const QString& connectionString) const;

    // Turns of the conversation: a client's bytes that follow the server's (or open a
    // connection). A client waits for the answer after each, so each costs a round trip.
    std::uint64_t roundTrips() const { return m_roundTrips.load(); }
    std::uint64_t connections() const { return m_connections.load(); }
    // Breaks every connection now, as a line that goes down; later connections are relayed
    // again.
    void cut();

    // From now on, connections are taken and nothing is forwarded in either direction: a
    // server that accepts the connection and never answers. They are held until the line
    // ends or is cut; hold(false) relays the connections that come after it again.
    void hold(bool on = true);

    void resetCounts()
    {
        m_roundTrips = 0;
        m_connections = 0;
    }

private:
    void run();

    struct Loop;
    std::unique_ptr<Loop> m_loop;
    int m_port = 0;
    std::atomic<std::uint64_t> m_roundTrips{0};
    std::atomic<std::uint64_t> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_hold{false};
    std::thread m_thread;
};

} // namespace testsupport
