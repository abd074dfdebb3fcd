#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace sorvane::lyricsd {

struct ServerLimits
{
    // Threads that answer requests, started as they are needed.
    int maxWorkers = 32;
    // Open connections at most; 0: as many as the open-file limit leaves room for, up to 4096.
    int maxConnections = 0;
    // A connection waiting for its next request is closed after this.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
    // A request must have come whole, head and body, this long after its first byte.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
    // An answer is given up when the client takes none of it for this long.
    std::chrono::milliseconds writeTimeout = std::chrono::seconds(5);
    // Larger requests are refused. A batch of names comes in the query, not in a body.
    std::size_t maxHeadBytes = 64 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
    // Requests one kept-alive connection carries before it is closed: a whole batch of
    // lyrics (the answer page and fifty files) and many more.
    std::size_t maxRequestsPerConnection = 1000;
};

// An HTTP server with httplib's routing and handlers, whose connections hold a thread only
// while a request is being answered. httplib on its own gives each connection a thread of
// a small pool for the connection's whole life and waits up to 5 s for every read, so eight
// clients that connect and say nothing, or send a header a byte at a time, leave no thread
// to answer anyone else. Here one thread waits on every open connection with epoll and
// collects each request whole, within a deadline from its first byte, before a worker runs
// it through httplib; a kept-alive connection then goes back to waiting, at the cost of a
// descriptor and a buffer. At the connection limit, the connection idle the longest (else
// the one slowest to send its request) is closed to make room for a new one.
class ServiceServer : public httplib::Server
{
public:
    explicit ServiceServer(ServerLimits limits = {});
    ~ServiceServer() override;
    ServiceServer(const ServiceServer &) = delete;
    ServiceServer &operator=(const ServiceServer &) = delete;

private:
    class Connections;
    class Queue;
    class RequestStream;

    // Called by httplib's accept loop for each new connection: hands it to the waiting thread.
    bool process_and_close_socket(socket_t sock) override;

    ServerLimits m_limits;
    std::atomic<Connections *> m_connections{nullptr};
};

} // namespace sorvane::lyricsd
