// The bundled service's HTTP server: clients that hold connections without finishing a
// request do not stop it answering others, a kept-alive connection carries a whole batch
// of lyrics, and a request is taken whole however it arrives.

#include "core/util/encoding.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "service_server.h"

#include "support/files.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

using namespace std::chrono_literals;

// A client socket to 127.0.0.1, closed with the object.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        // A failed socket() or connect() leaves m_fd at -1, so connected() reports false; the
        // connect blocks until the loopback handshake ends or fails.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The vectors of connections below reallocate as they grow, so moves are needed; exchange
    // leaves the source at -1 so its destructor does not close the descriptor now owned here.
    // Copies are deleted so one descriptor is never closed twice.
    RawConnection(RawConnection &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_fd >= 0; }

    bool send(const std::string &bytes) const
    {
        // MSG_NOSIGNAL turns a send on a connection the server has closed into an error return
        // rather than a SIGPIPE that would end the test process. A partial send counts as failure.
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // What arrives within `wait`, until the server closes or `enough` says so.
    std::string receive(std::chrono::milliseconds wait,
                        const std::function<bool(const std::string &)> &enough)
    {
        // m_received keeps growing across calls, so each call returns everything received so far,
        // and a predicate already met returns at once without polling.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!enough(m_received)) {
            // Rounding up keeps a remainder such as 0.4 ms at 1 ms instead of 0, which would stop
            // the wait early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p = {m_fd, POLLIN, 0};
            // poll returns 0 on timeout and -1 on error; either ends the wait with what has
            // arrived.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // recv returns 0 when the server closes in order and a negative value on error; both
            // count as closed.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_received.append(buffer, size_t(n));
        }
        return m_received;
    }

    // Whether the server closes the connection within `wait`.
    bool closedWithin(std::chrono::milliseconds wait)
    {
        // The predicate ignores the data and waits only for the close, so any bytes that arrive
        // first are still kept in m_received.
        receive(wait, [this](const std::string &) { return m_closed; });
        return m_closed;
    }

private:
    int m_fd = -1;
    std::string m_received;
    bool m_closed = false;
};

// The status codes of the whole answers in `received`, in order.
std::vector<int> statuses(const std::string &received)
{
    // Every occurrence of the nine-character prefix is one status line; atoi reads the digits
    // after it, so "HTTP/1.1 404 Not Found" gives 404. Stepping past the prefix keeps the same
    // match from being found twice.
    std::vector<int> found;
    size_t at = 0;
    while ((at = received.find("HTTP/1.1 ", at)) != std::string::npos) {
        found.push_back(std::atoi(received.c_str() + at + 9));
        at += 9;
    }
    return found;
}

class ServiceServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The one lyrics file is matched by the song name; the id it yields is built into the
        // answer page check and the download addresses, so an empty id stops the test here.
        ASSERT_TRUE(WriteBytes(m_dir.filePath(QStringLiteral("白鹭 - 城市夜车.lrc")), "[00:01.00]夜车\n"));
        m_library = std::make_unique<LyricsLibrary>(m_dir.path());
        m_id = m_library->match(QStringLiteral("白鹭 - 城市夜车.mp3")).toStdString();
        ASSERT_FALSE(m_id.empty());
        m_service = std::make_unique<LyricsService>(*m_library);
    }

    void TearDown() override
    {
        // The thread exists only after start(); stop() must come before join(), or
        // listen_after_bind would keep the join waiting.
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    // Routes are installed before binding. bind_to_any_port returns the chosen port, and the wait
    // of up to 500 × 10 ms = 5 s for is_running keeps the first request from racing the listen
    // loop.
    void start(ServerLimits limits = {})
    {
        m_server = std::make_unique<ServiceServer>(limits);
        m_service->install(*m_server);
        // Which connection a request came on.
        m_server->Get("/peer", [](const httplib::Request &req, httplib::Response &res) {
            // Each TCP connection has its own client port, so equal answers from two /peer
            // requests mean they shared one connection.
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(10ms);
    }

    // The answer page's address for one name, as the program sends it.
    static std::string matchPath()
    {
        // The name goes as GB18030 percent-encoding; the clients below turn off their own URL
        // encoding so it is not encoded twice.
        return "/LrcPP.asp?lrckey=" +
               PercentEncodeGb18030(QStringLiteral("白鹭 - 城市夜车.mp3")).toStdString() + "||";
    }

    std::string get(const std::string &path) const
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LyricsLibrary> m_library;
    std::unique_ptr<LyricsService> m_service;
    std::unique_ptr<ServiceServer> m_server;
    std::thread m_thread;
    std::string m_id;
    int m_port = 0;
};

TEST_F(ServiceServerTest, AnswersWhileFiveHundredIdleAndTenSlowClientsHoldConnections)
{
    // Both ends of every connection live in this process.
    rlimit limit = {};
    // Each held connection costs two descriptors in this process, one per end, so 510 connections
    // plus the server need about 1200. The soft limit is raised to the hard one and read back to
    // see what was granted.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1200)
        GTEST_SKIP() << "1200 open files needed, " << limit.rlim_cur << " allowed";
    start();

    std::vector<RawConnection> held;
    for (int i = 0; i < 500; ++i) {
        held.emplace_back(m_port);
        ASSERT_TRUE(held.back().connected()) << i;
    }
    // Heads that have not ended, and go on a byte at a time.
    for (int i = 0; i < 10; ++i) {
        held.emplace_back(m_port);
        // The head stops inside a header value and never reaches its blank line.
        ASSERT_TRUE(held.back().send("GET " + matchPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    // Three more bytes on each slow connection, 100 ms apart, keep them sending without ever
    // finishing.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(100ms);
        for (size_t c = 500; c < held.size(); ++c)
            held[c].send("x");
    }

    httplib::Client client("127.0.0.1", m_port);
    client.set_url_encode(false);
    client.set_connection_timeout(3s);
    // The 3 s timeouts bound the test: the answer must come while all 510 connections are still
    // held.
    client.set_read_timeout(3s);
    const auto res = client.Get(matchPath().c_str());
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("qavot://" + m_id + "|"), std::string::npos) << res->body;
}

TEST_F(ServiceServerTest, OneConnectionCarriesAWholeBatch)
{
    // With keep-alive, one port before and after the fifty downloads shows that the whole batch
    // used one connection.
    start();
    httplib::Client client("127.0.0.1", m_port);
    client.set_url_encode(false);
    client.set_keep_alive(true);
    std::set<std::string> ports;
    // The answer page, then fifty lyrics files, as the program fetches a batch.
    const auto page = client.Get(matchPath().c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    ports.insert(client.Get("/peer")->body);
    for (int i = 0; i < 50; ++i) {
        const auto lyrics = client.Get(("/Down.asp?lrcid=" + m_id).c_str());
        ASSERT_TRUE(lyrics) << i;
        EXPECT_EQ(lyrics->body, "[00:01.00]夜车\n") << i;
    }
    ports.insert(client.Get("/peer")->body);
    EXPECT_EQ(ports.size(), 1u);
}

struct Exchange
{
    const char *name;
    std::vector<std::string> pieces; // sent one after the other, a moment apart
    std::vector<int> statuses;       // of the answers that come back
};

// Lets googletest name a failing case by its name instead of printing its bytes.
void PrintTo(const Exchange &exchange, std::ostream *out)
{
    *out << exchange.name;
}

class ServiceServerExchangeTest : public ServiceServerTest, public testing::WithParamInterface<Exchange>
{};

TEST_P(ServiceServerExchangeTest, TakesRequestsWholeAndRefusesWhatItCannotTake)
{
    ServerLimits limits;
    // Kept small so the HeadTooLarge case (over 4096 header bytes) and the BodyTooLarge case
    // (Content-Length 5000) go past them.
    limits.maxHeadBytes = 2048;
    limits.maxBodyBytes = 1024;
    start(limits);
    RawConnection c(m_port);
    for (const std::string &piece : GetParam().pieces) {
        ASSERT_TRUE(c.send(piece));
        // The pause makes each piece likely to reach the server as a separate read, so the request
        // must be put together across reads.
        std::this_thread::sleep_for(20ms);
    }
    const size_t expected = GetParam().statuses.size();
    // Waits only until the expected number of status lines is in or 5 s pass, so a missing answer
    // shows up as a shorter list.
    const std::string received =
        c.receive(5s, [expected](const std::string &r) { return statuses(r).size() >= expected; });
    EXPECT_EQ(statuses(received), GetParam().statuses) << received;
}

const std::string kIndex = "GET /index2.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Pieces cut mid-token must join into one request; pipelined requests are answered in order; the
// body of Content-Length 5 arrives as "ab" then "cde" and exactly five bytes are taken, so the
// request after them still parses. A chunked body gets 411, a head that outgrows maxHeadBytes gets
// 431 before it ends, a declared length over maxBodyBytes gets 413 before any body is sent, and
// after Connection: close the second request gets no answer.
INSTANTIATE_TEST_SUITE_P(
    Ways, ServiceServerExchangeTest,
    testing::Values(
        Exchange{"InPieces", {"GE", "T /index2.htm HTT", "P/1.1\r\nHost: 127.0.0.1\r", "\n\r\n"}, {200}},
        Exchange{"Pipelined", {kIndex + kIndex + "GET /no/such HTTP/1.1\r\n\r\n"}, {200, 200, 404}},
        Exchange{"BodyThenNext",
                 {"POST /index2.htm HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", "cde" + kIndex},
                 {404, 200}},
        Exchange{"Chunked", {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n"}, {411}},
        Exchange{"HeadTooLarge", {"GET / HTTP/1.1\r\nX-Big: " + std::string(4096, 'a')}, {431}},
        Exchange{"BodyTooLarge", {"POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n"}, {413}},
        Exchange{"LastOfItsConnection",
                 {"GET /index2.htm HTTP/1.1\r\nConnection: close\r\n\r\n" + kIndex},
                 {200}}),
    [](const testing::TestParamInfo<Exchange> &info) { return info.param.name; });

TEST_F(ServiceServerTest, IdleAndSlowConnectionsAreClosedInTime)
{
    ServerLimits limits;
    limits.idleTimeout = 200ms;
    // idle sends nothing, slow sends only a request line, and kept finishes one request and then
    // goes quiet; each must be closed well within 3 s.
    limits.requestTimeout = 400ms;
    start(limits);
    RawConnection idle(m_port);
    RawConnection slow(m_port);
    ASSERT_TRUE(slow.send("GET /index2.htm HTTP/1.1\r\n"));
    RawConnection kept(m_port);
    ASSERT_TRUE(kept.send(kIndex));
    // Waiting for kept's 200 first means its later close is the idle timeout after an answer, not
    // a refusal.
    ASSERT_EQ(statuses(kept.receive(3s, [](const std::string &r) { return !statuses(r).empty(); })),
              std::vector<int>{200});
    EXPECT_TRUE(idle.closedWithin(3s));
    EXPECT_TRUE(slow.closedWithin(3s));
    EXPECT_TRUE(kept.closedWithin(3s));
}

TEST_F(ServiceServerTest, AtTheLimitTheLongestIdleConnectionMakesRoom)
{
    ServerLimits limits;
    // With room for three, the fourth connection can only be served if an existing one is closed.
    limits.maxConnections = 3;
    start(limits);
    std::vector<RawConnection> idle;
    for (int i = 0; i < 3; ++i) {
        idle.emplace_back(m_port);
        std::this_thread::sleep_for(50ms); // so that they age in order
    }
    RawConnection late(m_port);
    ASSERT_TRUE(late.send(kIndex));
    EXPECT_EQ(statuses(late.receive(3s, [](const std::string &r) { return !statuses(r).empty(); })),
              std::vector<int>{200});
    // The oldest idle connection must be the one closed, while the newest stays open for at least
    // 100 ms.
    EXPECT_TRUE(idle[0].closedWithin(1s));
    EXPECT_FALSE(idle[2].closedWithin(100ms));
}

} // namespace
