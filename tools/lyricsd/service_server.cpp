#include "service_server.h"

#include <QLoggingCategory>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

Q_LOGGING_CATEGORY(lcServer, "sorvane.lyricsd.server")

namespace sorvane::lyricsd {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors kept free for everything else: lyrics and song files being read, the
// index's watch, the log.
constexpr int kReservedDescriptors = 64;
// Each connection may hold a request's worth of buffered bytes: this bounds their sum.
constexpr int kMostConnections = 4096;
// How often deadlines are looked at: their precision, not their length.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);

// Connections are descriptors: take every one the system allows this process.
int raiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

void addressOf(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (rc != 0)
        return;
    std::array<char, NI_MAXHOST> host = {};
    std::array<char, NI_MAXSERV> service = {};
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host.data(), host.size(),
                      service.data(), service.size(), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

// The first `length` bytes of `text` equal `word`, case aside.
bool startsWithNoCase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// What a request head says of its body.
struct BodyFraming
{
    bool chunked = false;
    bool badLength = false;
    unsigned long long length = 0;
};

BodyFraming bodyFraming(std::string_view head)
{
    BodyFraming framing;
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, end == std::string_view::npos ? head.npos : end - start);
        if (startsWithNoCase(line, "transfer-encoding:")) {
            framing.chunked = true;
        } else if (startsWithNoCase(line, "content-length:")) {
            std::string_view value = line.substr(15);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            unsigned long long n = 0;
            bool ok = !value.empty() && value.size() <= 18;
            for (const char c : value) {
                ok = ok && c >= '0' && c <= '9';
                n = n * 10 + unsigned(c - '0');
            }
            if (!ok || (framing.length != 0 && framing.length != n))
                framing.badLength = true;
            framing.length = n;
        }
        at = end;
    }
    return framing;
}

// A short answer for a request that is refused before httplib sees it; the connection
// closes after it. Best effort: the client may not be reading.
void refuse(int fd, const char *status)
{
    const std::string answer =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] const ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// One open connection. The waiting thread owns it while it waits for a request, a worker
// while it answers one.
struct Connection
{
    int fd = -1;
    std::string in;          // received, not yet answered
    size_t searched = 0;     // of `in`, known to hold no blank line ending a head
    size_t requestEnd = 0;   // once a whole request is in: where it ends
    bool busy = false;       // with a worker
    bool started = false;    // bytes of a request have come
    Clock::time_point since; // idle since, or since the request's first byte
    size_t requests = 0;
    std::string remoteIp;
    int remotePort = -1;
    std::string localIp;
    int localPort = -1;
};

} // namespace

// httplib's view of one request: read from what the waiting thread collected (and not
// past it, so a pipelined request that follows stays for its own turn), written straight
// to the socket with a deadline for each piece.
class ServiceServer::RequestStream : public httplib::Stream
{
public:
    RequestStream(Connection &connection, std::chrono::milliseconds writeTimeout)
        : m_connection(connection), m_writeTimeout(int(writeTimeout.count()))
    {}

    bool failed() const { return m_failed; }

    bool is_readable() const override { return m_read < m_connection.requestEnd; }

    bool is_writable() const override
    {
        pollfd p = {m_connection.fd, POLLOUT, 0};
        return ::poll(&p, 1, m_writeTimeout) > 0 && !(p.revents & (POLLERR | POLLHUP));
    }

    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, m_connection.requestEnd - m_read);
        std::copy_n(m_connection.in.data() + m_read, n, ptr);
        m_read += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        size_t done = 0;
        while (done < size && !m_failed) {
            const ssize_t n = ::send(m_connection.fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p = {m_connection.fd, POLLOUT, 0};
                if (::poll(&p, 1, m_writeTimeout) <= 0)
                    m_failed = true;
            } else {
                m_failed = true;
            }
        }
        return m_failed ? -1 : ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_connection.remoteIp;
        port = m_connection.remotePort;
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_connection.localIp;
        port = m_connection.localPort;
    }

    socket_t socket() const override { return m_connection.fd; }

private:
    Connection &m_connection;
    int m_writeTimeout;
    size_t m_read = 0;
    bool m_failed = false;
};

// The waiting thread and the workers of one listening run.
class ServiceServer::Connections
{
public:
    Connections(ServiceServer &server, const ServerLimits &limits, int maxConnections)
        : m_server(server), m_limits(limits), m_maxConnections(maxConnections)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event e = {};
        e.events = EPOLLIN;
        e.data.ptr = nullptr; // the wake descriptor
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &e);
        m_thread = std::thread([this] { wait(); });
    }

    ~Connections()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        m_jobsChanged.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
        for (auto &[fd, connection] : m_open)
            ::close(fd);
        for (const int fd : m_incoming)
            ::close(fd);
        ::close(m_epoll);
        ::close(m_wake);
    }

    // From httplib's accept loop.
    void add(int fd)
    {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(fd);
        }
        wake();
    }

private:
    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }

    void arm(Connection &c, int op)
    {
        epoll_event e = {};
        e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        e.data.ptr = &c;
        ::epoll_ctl(m_epoll, op, c.fd, &e);
    }

    void close(Connection &c)
    {
        const int fd = c.fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        m_open.erase(fd);
    }

    void adopt(int fd)
    {
        if (int(m_open.size()) >= m_maxConnections && !makeRoom()) {
            qCWarning(lcServer) << "all" << m_open.size()
                                << "connections are being answered: one more turned away";
            ::close(fd);
            return;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const int on = 1;
        // Pages and lyrics are small: without this, a kept-alive connection waits on the
        // peer's delayed acknowledgement for every answer.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        Connection &c = *connection;
        c.fd = fd;
        c.since = Clock::now();
        addressOf(fd, true, c.remoteIp, c.remotePort);
        addressOf(fd, false, c.localIp, c.localPort);
        m_open.emplace(fd, std::move(connection));
        arm(c, EPOLL_CTL_ADD);
    }

    // Closes the connection idle the longest, else the one longest sending its request.
    bool makeRoom()
    {
        Connection *idle = nullptr;
        Connection *slow = nullptr;
        for (auto &[fd, connection] : m_open) {
            Connection &c = *connection;
            if (c.busy)
                continue;
            Connection *&oldest = c.started ? slow : idle;
            if (!oldest || c.since < oldest->since)
                oldest = &c;
        }
        Connection *victim = idle ? idle : slow;
        if (!victim)
            return false;
        close(*victim);
        return true;
    }

    void readable(Connection &c)
    {
        const size_t cap = m_limits.maxHeadBytes + m_limits.maxBodyBytes;
        bool ended = false;
        std::array<char, 16 * 1024> buffer;
        while (c.in.size() < cap) {
            const ssize_t n = ::recv(c.fd, buffer.data(), std::min(buffer.size(), cap - c.in.size()), 0);
            if (n > 0) {
                if (!c.started) {
                    c.started = true;
                    c.since = Clock::now();
                }
                c.in.append(buffer.data(), size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (actOnRequest(c))
            return;
        if (ended)
            return close(c);
        arm(c, EPOLL_CTL_MOD);
    }

    enum class Request { Partial, Whole, Refused };

    // Whether the connection's buffer holds a whole request; one that cannot be taken is
    // answered here.
    Request examine(Connection &c)
    {
        if (c.requestEnd)
            return c.in.size() >= c.requestEnd ? Request::Whole : Request::Partial;
        const size_t from = c.searched >= 3 ? c.searched - 3 : 0;
        const size_t blank = c.in.find("\r\n\r\n", from);
        const size_t headEnd = blank == std::string::npos ? std::string::npos : blank + 4;
        if (blank == std::string::npos) {
            c.searched = c.in.size();
            if (c.in.size() <= m_limits.maxHeadBytes)
                return Request::Partial;
        }
        if (headEnd > m_limits.maxHeadBytes) {
            refuse(c.fd, "431 Request Header Fields Too Large");
            return Request::Refused;
        }
        const BodyFraming framing = bodyFraming(std::string_view(c.in).substr(0, blank));
        // No body of unknown length: this service takes none, and reading one would hold
        // a worker for as long as the client cares to trickle it.
        if (framing.chunked || framing.badLength) {
            refuse(c.fd, "411 Length Required");
            return Request::Refused;
        }
        if (framing.length > m_limits.maxBodyBytes) {
            refuse(c.fd, "413 Content Too Large");
            return Request::Refused;
        }
        c.requestEnd = headEnd + size_t(framing.length);
        return c.in.size() >= c.requestEnd ? Request::Whole : Request::Partial;
    }

    // A whole request goes to a worker and a refused one closes its connection: true. A
    // partial one waits for more: false.
    bool actOnRequest(Connection &c)
    {
        switch (examine(c)) {
        case Request::Whole:
            dispatch(c);
            return true;
        case Request::Refused:
            close(c);
            return true;
        case Request::Partial:
            break;
        }
        return false;
    }

    void dispatch(Connection &c)
    {
        c.busy = true;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(&c);
            if (int(m_jobs.size()) > m_idleWorkers && int(m_workers.size()) < m_limits.maxWorkers)
                m_workers.emplace_back([this] { work(); });
        }
        m_jobsChanged.notify_one();
    }

    // Back from a worker: closed, the next request already in, or waiting again.
    void returned(Connection &c, bool keep)
    {
        c.busy = false;
        if (!keep)
            return close(c);
        c.started = !c.in.empty();
        c.since = Clock::now();
        if (!actOnRequest(c))
            arm(c, EPOLL_CTL_MOD);
    }

    void sweep()
    {
        const auto now = Clock::now();
        std::vector<Connection *> late;
        for (auto &[fd, connection] : m_open) {
            const Connection &c = *connection;
            if (!c.busy && now - c.since >= (c.started ? m_limits.requestTimeout : m_limits.idleTimeout))
                late.push_back(connection.get());
        }
        for (Connection *c : late)
            close(*c);
    }

    void wait()
    {
        std::array<epoll_event, 256> events;
        auto nextSweep = Clock::now() + kSweepInterval;
        for (;;) {
            const int timeout =
                m_open.empty()
                    ? -1
                    : int(std::max<long long>(
                          0, std::chrono::ceil<std::chrono::milliseconds>(nextSweep - Clock::now()).count()));
            const int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), timeout);
            for (int i = 0; i < n; ++i) {
                if (!events[size_t(i)].data.ptr) {
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
                    continue;
                }
                readable(*static_cast<Connection *>(events[size_t(i)].data.ptr));
            }
            std::vector<int> incoming;
            std::vector<std::pair<Connection *, bool>> back;
            bool stopping = false;
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
                back.swap(m_returned);
                stopping = m_stopping;
            }
            for (const auto &[c, keep] : back)
                returned(*c, keep && !stopping);
            if (stopping) {
                for (const int fd : incoming)
                    ::close(fd);
                break;
            }
            for (const int fd : incoming)
                adopt(fd);
            if (Clock::now() >= nextSweep) {
                sweep();
                nextSweep = Clock::now() + kSweepInterval;
            }
        }
        // Answers under way end at their next write.
        for (auto &[fd, connection] : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idleWorkers;
            m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idleWorkers;
            if (m_jobs.empty())
                return;
            Connection *c = m_jobs.front();
            m_jobs.pop_front();
            const bool stopping = m_stopping;
            lock.unlock();
            const bool keep = !stopping && answer(*c);
            lock.lock();
            m_returned.emplace_back(c, keep);
            wake();
        }
    }

    // Runs one whole request through httplib; whether the connection stays open.
    bool answer(Connection &c)
    {
        RequestStream stream(c, m_limits.writeTimeout);
        const bool last = ++c.requests >= m_limits.maxRequestsPerConnection;
        bool closed = false;
        bool ok = false;
        try {
            ok = m_server.process_request(stream, last, closed, nullptr);
        } catch (...) {
            ok = false;
        }
        c.in.erase(0, c.requestEnd);
        if (c.in.empty())
            c.in.shrink_to_fit(); // a kept-alive connection waits at the cost of its descriptor alone
        c.requestEnd = 0;
        c.searched = 0;
        return ok && !closed && !last && !stream.failed();
    }

    ServiceServer &m_server;
    const ServerLimits m_limits;
    const int m_maxConnections;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    // The waiting thread's own.
    std::unordered_map<int, std::unique_ptr<Connection>> m_open;
    // Shared with the accept loop and the workers.
    std::mutex m_mutex;
    std::condition_variable m_jobsChanged;
    std::vector<int> m_incoming;
    std::vector<std::pair<Connection *, bool>> m_returned;
    std::deque<Connection *> m_jobs;
    std::vector<std::thread> m_workers;
    int m_idleWorkers = 0;
    bool m_stopping = false;
};

// httplib's accept loop hands each new connection to its task queue; this one passes it
// on at once, so that the accept loop never waits, and runs the connections while the
// server listens.
class ServiceServer::Queue : public httplib::TaskQueue
{
public:
    explicit Queue(ServiceServer &server) : m_server(server)
    {
        // httplib listens with a backlog of 5: a burst of clients would wait for their
        // connections to be retried.
        ::listen(server.svr_sock_, SOMAXCONN);
        int maxConnections = server.m_limits.maxConnections;
        if (maxConnections <= 0)
            maxConnections = std::clamp(raiseOpenFileLimit() - kReservedDescriptors, 16, kMostConnections);
        server.m_connections = new Connections(server, server.m_limits, maxConnections);
    }

    void enqueue(std::function<void()> fn) override { fn(); }

    void shutdown() override { delete m_server.m_connections.exchange(nullptr); }

private:
    ServiceServer &m_server;
};

ServiceServer::ServiceServer(ServerLimits limits) : m_limits(limits)
{
    new_task_queue = [this] { return new Queue(*this); };
    // Only for what the answers' Keep-Alive header tells the client.
    set_keep_alive_max_count(limits.maxRequestsPerConnection);
    set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits.idleTimeout).count()));
}

ServiceServer::~ServiceServer()
{
    delete m_connections.exchange(nullptr);
}

bool ServiceServer::process_and_close_socket(socket_t sock)
{
    Connections *connections = m_connections.load();
    if (!connections) {
        ::close(sock);
        return false;
    }
    connections->add(sock);
    return true;
}

} // namespace sorvane::lyricsd
