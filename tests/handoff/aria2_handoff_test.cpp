/*
 * Drives a real aria2 through HandToAria2 and checks both what lands in the temporary folder and
 * what the song server was sent. The fixture starts aria2 on its own RPC port first, then a local
 * server that answers /songs/N.mp3 with a body whose length depends on N. The handler records each
 * request's Referer by path under a mutex that referrerOf also takes. Tests then poll with arrived
 * until each file has its expected size. Aria2OutName is checked separately against a table of
 * names and addresses.
 */
#include "core/handoff/aria2_rpc.h"
#include "core/net/http_client.h"

#include "handoff/aria2_process.h"
#include "support/files.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A real aria2 with its RPC on a loopback port of its own, saving into a temporary folder.
class Aria2 : public testing::Test
{
protected:
    // Skips before touching anything when aria2c is absent. aria2 must have its port open before
    // any test runs.
    void SetUp() override
    {
        if (!Aria2Process::installed())
            GTEST_SKIP() << "aria2c is not installed (./test.sh installs it)";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_aria2.start(m_dir.path())) << "aria2 did not open its RPC port";

        m_songs.server().Get(
            R"(/songs/(\d)\.mp3)", [this](const httplib::Request &req, httplib::Response &res) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_referrers[req.path] = req.get_header_value("Referer");
                }
                // The body length encodes the digit: /songs/2.mp3 gives 1000 + 100 * 2 = 1200
                // bytes. That lets arrived tell each saved file apart by its size.
                res.set_content(std::string(1000 + 100 * (req.matches[1].str()[0] - '0'), 's'), "audio/mpeg");
            });
        ASSERT_TRUE(m_songs.start());
    }

    // The default secret is the one aria2 was started with, so passing any other string gives a
    // token aria2 rejects.
    Aria2Endpoint endpoint(const QString &secret = QString::fromLatin1(Aria2Process::kSecret)) const
    {
        return {m_aria2.rpcUrl(), secret};
    }
    QString song(int n) const
    {
        return QString::fromStdString(m_songs.base()) + QStringLiteral("/songs/%1.mp3").arg(n);
    }

    bool arrived(const QString &name, qint64 size)
    {
        // Blocks the test thread with msleep for up to 200 polls of 50 ms, about 10 seconds,
        // before giving up.
        return Aria2Process::arrived(m_dir.filePath(name), size, [](int ms) { QThread::msleep(ms); });
    }

    std::string referrerOf(const std::string &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_referrers.count(path) ? m_referrers[path] : std::string("<none>");
    }

    QTemporaryDir m_dir;
    Aria2Process m_aria2;
    TestHttpServer m_songs;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_referrers;
};

} // namespace

TEST_F(Aria2, AListArrivesUnderItsNamesWithTheReferrer)
{
    HttpClient client;
    // Of the four items, the ftp address is counted as skipped, not refused. The names show
    // extension and separator handling: 歌曲一 has no extension, and ../up/three holds slashes.
    const QList<HandOffItem> items{{song(1), QStringLiteral("歌曲一")},
                                   {QStringLiteral("ftp://127.0.0.1/x.mp3"), QStringLiteral("skipped")},
                                   {song(2), QStringLiteral("two.mp3")},
                                   {song(3), QStringLiteral("../up/three")}};
    const Aria2Outcome outcome = HandToAria2(client, endpoint(), items,
                                             QStringLiteral("http://partner.example/Dravik/"), m_dir.path());
    EXPECT_TRUE(outcome.reached) << qPrintable(outcome.error);
    EXPECT_EQ(outcome.handed, 3);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.refused, 0);
    // No extension in the name, so .mp3 is taken from the address; song 1 makes 1100 bytes.
    EXPECT_TRUE(arrived(QStringLiteral("歌曲一.mp3"), 1100));
    EXPECT_TRUE(arrived(QStringLiteral("two.mp3"), 1200));
    // A name can never lead out of the download folder.
    EXPECT_TRUE(arrived(QStringLiteral(".._up_three.mp3"), 1300));
    // Every one of the three HTTP requests must carry the list referrer passed to HandToAria2.
    for (const char *path : {"/songs/1.mp3", "/songs/2.mp3", "/songs/3.mp3"})
        EXPECT_EQ(referrerOf(path), "http://partner.example/Dravik/") << path;
}

TEST_F(Aria2, AWrongSecretOrAClosedPortHandsNothingOver)
{
    HttpClient client;
    const QList<HandOffItem> items{{song(1), QStringLiteral("one")}};
    // A rejected token counts as not reached, and nothing is handed over.
    const Aria2Outcome wrong =
        HandToAria2(client, endpoint(QStringLiteral("nope")), items, QString(), m_dir.path());
    EXPECT_FALSE(wrong.reached);
    EXPECT_EQ(wrong.handed, 0);
    EXPECT_FALSE(wrong.error.contains(QLatin1String(Aria2Process::kSecret)));

    Aria2Endpoint closed = endpoint();
    // FreePort's probe stops listening once it returns, so this port normally has no listener and
    // the RPC call cannot connect.
    closed.rpcUrl = QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(FreePort());
    const Aria2Outcome none = HandToAria2(client, closed, items, QString(), m_dir.path());
    EXPECT_FALSE(none.reached);
    EXPECT_EQ(none.handed, 0);
    // Neither failed attempt leaves any file in the download folder.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(Aria2OutName, NamesStaySingleFilesWithTheAddressType)
{
    // The extension comes from the address path only; a query or fragment such as ?x=1.zip or #f
    // is ignored. A name that already ends in that extension keeps it in its own case (song.MP3).
    // Slashes, backslashes and tabs become underscores. A name of only dots and spaces yields an
    // empty result. An address with no extension (play?id=3) leaves the name bare.
    const struct
    {
        const char *name, *address, *out;
    } cases[] = {
        {"歌曲", "http://h/a/b.mp3?x=1.zip", "歌曲.mp3"},
        {"song.MP3", "http://h/b.mp3", "song.MP3"},
        {"a/b\\c", "http://h/b.wma#f", "a_b_c.wma"},
        {" .. ", "http://h/b.mp3", ""},
        {"x", "http://h/play?id=3", "x"},
        {"x\ty", "http://h/b.mp3", "x_y.mp3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Aria2OutName(QString::fromUtf8(c.name), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.out))
            << c.name;
}
