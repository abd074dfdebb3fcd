/*
 * Serves configurable resources over HTTP/1.1 on the loopback interface so that download tests can
 * provoke each kind of server fault on demand. Tests register Resource descriptions by path with
 * add, then call start, which binds a free port and launches an acceptor thread; afterwards they
 * read per-path request counts through seen. The acceptor polls the listening socket and hands
 * each accepted connection to its own worker thread. That worker parses one request, records it in
 * the shared Seen map, and answers according to the resource's fault settings. One mutex guards
 * the resource map, the Seen map and the worker list, and its condition variable lets stop cut
 * short any delay or stall before joining every thread.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for download tests, written on plain sockets so
// that every fault a real server can show is under the test's control: ranges honoured
// or ignored, no length, error statuses, redirects, a stall in the middle of a body, and
// resources of any size generated on the fly. One request per connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class FaultHttpServer
{
public:
    // Describes one served path. serve copies it under the lock for each request, so a later add
    // only affects connections that arrive afterwards.
    struct Resource
    {
        // Full body length. byteAt is only asked for offsets below it, and a ranged GET whose
        // start is at or past it is answered with 416.
        int64_t size = 0;
        // Byte at an offset; by default a pattern that makes misplaced bytes visible.
        std::function<char(int64_t)> byteAt = [](int64_t i) { return char((i * 7 + i / 251) & 0xFF); };
        // Any value other than 200 is answered with a short "error" body. When location is set,
        // the redirect is sent first with this status, whatever the status is.
        int status = 200;
        // When set, the Range header is still recorded in Seen, but the whole body is sent with
        // 200.
        bool ignoreRange = false;
        // Drops Content-Length from both 200 and 206 answers; the body is still sent and ends when
        // the worker closes the socket.
        bool noLength = false;
        std::string location;    // with status 301/302
        // A value of 0 sends the headers only. The hold lasts up to 30 seconds or until stop,
        // after which the connection is closed without the rest.
        int64_t stallAfter = -1; // stop sending after this many body bytes, and hold
        // Applies to HEAD, redirects and error statuses alike, but not to unknown paths, which get
        // their 404 at once.
        int headerDelayMs = 0;   // wait before answering at all
        // The HEAD connection is held up to 30 seconds or until stop, then closed with nothing
        // sent.
        bool stallHead = false;  // HEAD answers never come
        std::string contentType = "application/octet-stream";
        // A ranged GET is answered from this offset instead of the one asked for.
        int64_t forceRangeStart = -1;
        // The total a 206 announces instead of the size.
        int64_t rangeTotal = -1;
    };

    // A resource whose body is the given text, e.g. a page for the browser.
    static Resource Page(const std::string &body, const std::string &contentType)
    {
        // The lambda captures body by value, so the resource stays usable after the caller's
        // string is gone.
        Resource r;
        r.size = int64_t(body.size());
        r.byteAt = [body](int64_t i) { return body[size_t(i)]; };
        r.contentType = contentType;
        return r;
    }

    // Kept per path even for paths with no resource. Every method other than HEAD counts as a get,
    // and lastRange holds only the latest request's Range value, empty when there was none.
    struct Seen
    {
        int requests = 0;
        int gets = 0;
        int heads = 0;
        std::string lastRange;
    };

    FaultHttpServer() = default;
    ~FaultHttpServer() { stop(); }

    void add(const std::string &path, Resource resource)
    {
        std::lock_guard lock(m_mutex);
        m_resources[path] = std::move(resource);
    }

    // Returns a copy. For a path never requested, operator[] creates a zeroed entry, so such a
    // path reads as no requests.
    Seen seen(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        return m_seen[path];
    }

    // Same formula as the default byteAt, so defaultBytes gives what a default resource sends. For
    // example, offset 251 gives (1757 + 1) & 0xFF = 222, and offset 256 gives 1 rather than 0, so
    // the sequence does not repeat every 256 bytes.
    static int64_t byteAtDefault(int64_t i) { return (i * 7 + i / 251) & 0xFF; }
    // The bytes from to to (exclusive) of a resource with the default content.
    static std::string defaultBytes(int64_t from, int64_t to)
    {
        std::string out;
        out.reserve(size_t(to - from));
        for (int64_t i = from; i < to; ++i)
            out.push_back(char(byteAtDefault(i)));
        return out;
    }

    // Returns false if socket, bind or listen fails, and in that case no thread is started. port
    // and url are meaningful only after a successful start.
    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            return false;
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel pick a free port, which getsockname then reads back.
        addr.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 64) != 0)
            return false;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Must be set before the thread starts; otherwise acceptLoop would see false and return at
        // once.
        m_running = true;
        m_acceptor = std::thread([this] { acceptLoop(); });
        return true;
    }

    void stop()
    {
        // The exchange makes a second stop, such as the destructor's after an explicit call,
        // return immediately.
        if (!m_running.exchange(false))
            return;
        m_wake.notify_all();
        // The acceptor is joined first so that no worker can be added after the list is swapped
        // out.
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            // Workers are joined outside the lock, because they take the same mutex to record
            // requests and to wait in pause.
            workers.swap(m_workers);
        }
        for (std::thread &t : workers)
            t.join();
        ::close(m_listen);
    }

    int port() const { return m_port; }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    void acceptLoop()
    {
        while (m_running) {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms timeout lets the loop notice m_running turning false without a connection
            // arriving.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Workers are only joined in stop, so the list grows by one thread per connection for
            // the life of the server.
            std::lock_guard lock(m_mutex);
            m_workers.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Waits up to ms, ending early when the server stops. False when it stopped.
    bool pause(int ms)
    {
        std::unique_lock lock(m_mutex);
        // wait_for with a predicate returns true when the predicate holds, so the negation is true
        // only when the full time passed without a stop.
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running.load(); });
    }

    // Loops because send may write fewer bytes than asked. MSG_NOSIGNAL makes a closed peer
    // produce an error return instead of SIGPIPE, and any return of zero or less ends with false.
    static bool sendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void serve(int fd)
    {
        std::string request;
        char buf[4096];
        // Reads until the blank line that ends the headers or until 64 KiB has arrived. Five
        // seconds of silence or a closed peer drops the connection without an answer, and any
        // request body is ignored.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, size_t(n));
        }
        const size_t sp1 = request.find(' ');
        const size_t sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos)
            return;
        // The request line "GET /a?x=1 HTTP/1.1" gives method GET and, once the query is cut, path
        // /a.
        const std::string method = request.substr(0, sp1);
        // Resources are found by path; a query (as on a search page) does not count.
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        path = path.substr(0, path.find('?'));
        std::string range;
        {
            std::string lower = request;
            for (char &c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The search runs on a lowercased copy so header case does not matter, and the value
            // is cut from the original text. The offset 8 is the length of CRLF plus "range:", so
            // "Range: bytes=100-" yields "bytes=100-" once the leading spaces are removed.
            const size_t r = lower.find("\r\nrange:");
            if (r != std::string::npos) {
                const size_t end = request.find("\r\n", r + 2);
                range = request.substr(r + 8, end - r - 8);
                while (!range.empty() && range.front() == ' ')
                    range.erase(0, 1);
            }
        }
        Resource res;
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the lookup, so requests for unknown paths are counted too.
            Seen &s = m_seen[path];
            ++s.requests;
            (method == "HEAD" ? s.heads : s.gets)++;
            s.lastRange = range;
            const auto it = m_resources.find(path);
            if (it != m_resources.end()) {
                res = it->second;
                found = true;
            }
        }
        if (!found) {
            const std::string r =
                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
            sendAll(fd, r.data(), r.size());
            return;
        }
        // A delay cut short by stop closes the connection without any answer.
        if (res.headerDelayMs > 0 && !pause(res.headerDelayMs))
            return;
        if (method == "HEAD" && res.stallHead) {
            pause(30000);
            return;
        }
        if (!res.location.empty()) {
            const std::string r = "HTTP/1.1 " + std::to_string(res.status) +
                                  " Moved\r\nLocation: " + res.location +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(fd, r.data(), r.size());
            return;
        }
        if (res.status != 200) {
            const std::string body = "error";
            const std::string r = "HTTP/1.1 " + std::to_string(res.status) +
                                  " Error\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + (method == "HEAD" ? std::string() : body);
            sendAll(fd, r.data(), r.size());
            return;
        }
        int64_t from = 0;
        bool partial = false;
        // Only the start of the range is read: stoll stops at '-', so "bytes=100-199" is served
        // from 100 to the end. For size 1000, "bytes=100-" gives 206 with Content-Range bytes
        // 100-999/1000 and Content-Length 900.
        if (!range.empty() && !res.ignoreRange && range.rfind("bytes=", 0) == 0) {
            from = std::stoll(range.substr(6));
            if (from >= res.size) {
                const std::string r = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                      std::to_string(res.size) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                sendAll(fd, r.data(), r.size());
                return;
            }
            partial = true;
            if (res.forceRangeStart >= 0)
                from = std::min(res.forceRangeStart, res.size - 1);
        }
        std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        // Accept-Ranges is advertised even when ignoreRange is set, so a client is invited to send
        // ranges that are then ignored.
        head += "Content-Type: " + res.contentType + "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        if (partial)
            head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(res.size - 1) +
                    "/" + std::to_string(res.rangeTotal >= 0 ? res.rangeTotal : res.size) + "\r\n";
        if (!res.noLength)
            head += "Content-Length: " + std::to_string(res.size - from) + "\r\n";
        head += "\r\n";
        // HEAD receives the same headers as GET, length included, but no body.
        if (!sendAll(fd, head.data(), head.size()) || method == "HEAD")
            return;
        // The body is generated in 64 KiB chunks, and m_running is checked before each one so that
        // stop ends a long body early.
        std::vector<char> chunk(64 * 1024);
        int64_t sent = 0;
        for (int64_t pos = from; pos < res.size && m_running;) {
            if (res.stallAfter >= 0 && sent >= res.stallAfter) {
                pause(30000);
                return;
            }
            int64_t n = std::min<int64_t>(int64_t(chunk.size()), res.size - pos);
            if (res.stallAfter >= 0)
                n = std::min(n, res.stallAfter - sent);
            for (int64_t i = 0; i < n; ++i)
                chunk[size_t(i)] = res.byteAt(pos + i);
            if (!sendAll(fd, chunk.data(), size_t(n)))
                return;
            pos += n;
            sent += n;
        }
    }

    // Stays -1 until start creates the socket.
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_workers;
    std::map<std::string, Resource> m_resources;
    std::map<std::string, Seen> m_seen;
};

} // namespace sorvane::test
