// The lyrics fetch against a server on 127.0.0.1 with faults injected there.

#include "core/lyrics/lyrics_fetch.h"

#include "support/files.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The body holds a NUL byte and bytes that are not valid UTF-8. Giving the length explicitly keeps
// the bytes after the NUL, which the pointer-only constructor would drop. Because the tests
// compare files byte for byte against this value, any text decoding or NUL truncation in the fetch
// shows up as a mismatch.
const std::string kLyrics = std::string("[ti:\xb8\xe8]\r\n[00:01.00]\x00\xff line\r\n", 25);

class FetchLyricsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto &s = m_server.server();
        s.Get("/Down.asp", [this](const httplib::Request &, httplib::Response &res) {
            // Counted so a test can prove that a failure was detected before any request reached
            // the server.
            ++m_hits;
            res.set_content(kLyrics, "text/plain");
        });
        s.Get("/moved", [](const httplib::Request &, httplib::Response &res) {
            // A relative redirect, resolved against the server's base, that lands on the normal
            // lyrics route.
            res.set_redirect("/Down.asp?lrcid=1");
        });
        s.Get("/empty",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("", "text/plain"); });
        s.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        });
        s.Get("/stall", [](const httplib::Request &, httplib::Response &res) {
            // The first call writes "partial" at offset 0. The next call sleeps 1.5 s and returns
            // false, which ends the response. With the 300 ms time-out used for this route, the
            // read times out after the partial body, and those 7 bytes must never reach the target
            // file.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                if (offset == 0) {
                    sink.write("partial", 7);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return false;
            });
        });
        s.Get("/toFile", [](const httplib::Request &, httplib::Response &res) {
            // A redirect out of HTTP; the fetch must refuse to follow it.
            res.set_redirect("file:///etc/hostname");
        });
        s.Get("/big", [](const httplib::Request &, httplib::Response &res) {
            // Sent with a known length of 5000 bytes, five times the lowered cap.
            res.set_content(std::string(5000, 'b'), "text/plain");
        });
        s.Get("/atCap", [](const httplib::Request &, httplib::Response &res) {
            // Exactly at the cap, the boundary case that must still be accepted.
            res.set_content(std::string(kCap, 'c'), "text/plain");
        });
        // No length announced: only the bytes themselves can be counted.
        s.Get("/bigChunked", [](const httplib::Request &, httplib::Response &res) {
            // The provider is called with offset equal to the bytes sent so far: 0, 500, …, 4500
            // write ten 500-byte pieces, and offset 5000 ends the stream. The return value of
            // sink.write stops the provider once the client has hung up.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                if (offset >= 5000) {
                    sink.done();
                    return true;
                }
                const std::string piece(500, 'u');
                return sink.write(piece.data(), piece.size());
            });
        });
        s.Get("/movedBig",
              [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/bigChunked"); });
        // One byte every 100 ms for 4 s: never idle long enough for the read time-out.
        s.Get("/trickle", [](const httplib::Request &, httplib::Response &res) {
            // Offsets 0 to 39 each wait 100 ms and send one byte, so 40 bytes take about 4 s.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                if (offset >= 40) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("t", 1);
            });
        });
        // An ASSERT in SetUp stops the test here, so no test body runs against a server that did
        // not start.
        ASSERT_TRUE(m_server.start());
    }

    void TearDown() override
    {
        // The limits are globals shared by every test. Restoring the values saved at construction
        // keeps a lowered cap or deadline from leaking into the next test.
        LyricsFetchLimits::MaxBytes = m_maxBytes;
        LyricsFetchLimits::TotalTimeoutMs = m_totalTimeoutMs;
        LyricsFetchLimits::LowSpeedBytesPerSecond = m_lowSpeedBytesPerSecond;
        LyricsFetchLimits::LowSpeedSeconds = m_lowSpeedSeconds;
    }

    // Used both as the lowered MaxBytes and as the size of /atCap. Being static constexpr lets
    // capture-less handlers use it.
    static constexpr int kCap = 1000;

    QString url(const char *path) const
    {
        return QString::fromStdString(m_server.base()) + QLatin1String(path);
    }
    QString target(const char *name = "song.lrc") const { return m_dir.filePath(QLatin1String(name)); }
    static QByteArray read(const QString &path) { return ReadBytes(path); }
    void writeOld(const QString &path) { ASSERT_TRUE(WriteBytes(path, "old lyrics")); }
    // Hidden files are listed too, so a dot-named temporary file left behind by a fetch would make
    // the listing checks fail.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    std::atomic<int> m_hits{0};
    // These are initialised when the fixture is built, before a test body changes the limits.
    const qint64 m_maxBytes = LyricsFetchLimits::MaxBytes;
    const int m_totalTimeoutMs = LyricsFetchLimits::TotalTimeoutMs;
    const long m_lowSpeedBytesPerSecond = LyricsFetchLimits::LowSpeedBytesPerSecond;
    const int m_lowSpeedSeconds = LyricsFetchLimits::LowSpeedSeconds;
};

TEST_F(FetchLyricsTest, StoresTheBodyByteForByte)
{
    // The old content must be replaced. The listing then shows that no temporary or backup file is
    // left beside the target.
    writeOld(target());
    EXPECT_TRUE(FetchLyricsFile(url("/Down.asp?lrcid=1"), target()));
    EXPECT_EQ(read(target()), QByteArray::fromStdString(kLyrics));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("song.lrc")});
}

TEST_F(FetchLyricsTest, FollowsRedirects)
{
    EXPECT_TRUE(FetchLyricsFile(url("/moved"), target()));
    EXPECT_EQ(read(target()), QByteArray::fromStdString(kLyrics));
}

TEST_F(FetchLyricsTest, EmptyBodyGivesAnEmptyFile)
{
    EXPECT_TRUE(FetchLyricsFile(url("/empty"), target()));
    EXPECT_EQ(read(target()), QByteArray());
}

TEST_F(FetchLyricsTest, FailuresLeaveNoFileAndKeepTheOldOne)
{
    struct Case
    {
        const char *path;
        int timeoutMs;
    };
    // /stall gets 300 ms, well under its 1.5 s pause, so its read times out. Each fault is tried
    // twice: once on a new path, which must stay absent, and once on an existing file, which must
    // keep its old content.
    for (const Case c : {Case{"/missing", 2000}, Case{"/stall", 300}, Case{"/toFile", 2000}}) {
        EXPECT_FALSE(FetchLyricsFile(url(c.path), target("new.lrc"), c.timeoutMs)) << c.path;
        EXPECT_FALSE(QFile::exists(target("new.lrc"))) << c.path;
        writeOld(target("old.lrc"));
        EXPECT_FALSE(FetchLyricsFile(url(c.path), target("old.lrc"), c.timeoutMs)) << c.path;
        EXPECT_EQ(read(target("old.lrc")), QByteArray("old lyrics")) << c.path;
        EXPECT_EQ(entries(), QStringList{QStringLiteral("old.lrc")}) << c.path;
        // Removing the file gives the next case an empty folder, which its listing check depends
        // on.
        QFile::remove(target("old.lrc"));
    }
}

TEST_F(FetchLyricsTest, BodyOverTheCapIsRefusedAndTheOldFileKept)
{
    LyricsFetchLimits::MaxBytes = kCap;
    struct Case
    {
        const char *path;
        bool ok;
    };
    for (const Case c :
         {Case{"/big", false}, Case{"/bigChunked", false}, Case{"/movedBig", false}, Case{"/atCap", true}}) {
        writeOld(target());
        EXPECT_EQ(FetchLyricsFile(url(c.path), target()), c.ok) << c.path;
        EXPECT_EQ(read(target()), c.ok ? QByteArray(kCap, 'c') : QByteArray("old lyrics")) << c.path;
        EXPECT_EQ(entries(), QStringList{QStringLiteral("song.lrc")}) << c.path;
    }
}

TEST_F(FetchLyricsTest, TrickleEndsAtTheDeadlineOrBelowTheMinimumSpeed)
{
    struct Case
    {
        const char *name;
        int totalTimeoutMs;
        long lowSpeedBytesPerSecond;
        int lowSpeedSeconds;
    };
    // Each case sets one limit and zeroes the others. The deadline case ends a 4 s trickle after
    // 500 ms. The slow case sees about 10 bytes/s against a minimum of 1000 bytes/s over 1 s.
    // Since a byte arrives every 100 ms, only these limits, not an idle read time-out, can end the
    // fetch.
    for (const Case c : {Case{"deadline", 500, 0, 0}, Case{"too slow", 0, 1000, 1}}) {
        LyricsFetchLimits::TotalTimeoutMs = c.totalTimeoutMs;
        LyricsFetchLimits::LowSpeedBytesPerSecond = c.lowSpeedBytesPerSecond;
        LyricsFetchLimits::LowSpeedSeconds = c.lowSpeedSeconds;
        writeOld(target());
        EXPECT_FALSE(FetchLyricsFile(url("/trickle"), target())) << c.name;
        EXPECT_EQ(read(target()), QByteArray("old lyrics")) << c.name;
        EXPECT_EQ(entries(), QStringList{QStringLiteral("song.lrc")}) << c.name;
    }
}

TEST_F(FetchLyricsTest, RefusedConnectionFails)
{
    // The base is copied before stop, because the port is closed afterwards and connecting to it
    // is refused.
    const std::string base = m_server.base();
    m_server.stop();
    EXPECT_FALSE(
        FetchLyricsFile(QString::fromStdString(base) + QStringLiteral("/Down.asp?lrcid=1"), target()));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(FetchLyricsTest, MissingFolderOrReadOnlyFileFailsWithoutARequest)
{
    // A missing folder, a read-only existing file and an empty path must all fail before any
    // request; m_hits staying 0 proves none was sent.
    EXPECT_FALSE(
        FetchLyricsFile(url("/Down.asp?lrcid=1"), m_dir.filePath(QStringLiteral("no/such/dir/a.lrc"))));
    writeOld(target());
    // Only read permission is left for the owner, so the file cannot be written.
    QFile::setPermissions(target(), QFileDevice::ReadOwner);
    EXPECT_FALSE(FetchLyricsFile(url("/Down.asp?lrcid=1"), target()));
    EXPECT_EQ(read(target()), QByteArray("old lyrics"));
    EXPECT_FALSE(FetchLyricsFile(url("/Down.asp?lrcid=1"), QString()));
    EXPECT_EQ(m_hits.load(), 0);
}

TEST_F(FetchLyricsTest, OnlyHttpIsSpoken)
{
    // A file URL given directly is refused, just like the redirect to one.
    EXPECT_FALSE(FetchLyricsFile(QStringLiteral("file:///etc/hostname"), target()));
    EXPECT_FALSE(QFile::exists(target()));
}

} // namespace

// A run's fetches share one connection and one thread, and each file is whole and in place
// when its fetch returns.
TEST_F(FetchLyricsTest, ARunReusesOneConnection)
{
    // The handler runs on server threads, so the set of client ports is guarded.
    std::mutex mutex;
    std::set<int> ports;
    m_server.server().Get("/kept", [&](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // remote_port is the client's source port. Five fetches over one kept connection
            // record a single port.
            ports.insert(req.remote_port);
        }
        res.set_content(kLyrics, "text/plain");
    });
    int argc = 0;
    // The fetcher waits in an event loop, so an application object must exist before it is
    // created. argc 0 with no argv is enough for QCoreApplication.
    QCoreApplication app(argc, nullptr); // the fetches wait in an event loop
    {
        // The fetcher lives in its own block so it is destroyed while the application still
        // exists.
        LyricsFetcher fetcher;
        for (int i = 0; i < 5; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("%1.lrc").arg(i));
            ASSERT_TRUE(fetcher.fetchKeepingEventsAlive(url("/kept"), path));
            EXPECT_EQ(read(path), QByteArray::fromStdString(kLyrics));
        }
        writeOld(target());
        // A failure on the same fetcher must still leave the existing file untouched.
        EXPECT_FALSE(fetcher.fetchKeepingEventsAlive(url("/missing"), target()));
        EXPECT_EQ(read(target()), "old lyrics");
    }
    // Only /kept records ports, so /missing does not count here.
    EXPECT_EQ(ports.size(), 1u);
    // Five numbered files plus song.lrc.
    EXPECT_EQ(entries().size(), 6); // nothing beside the files
}
