// The lyrics service asking an LRCLIB database for what its library lacks: a stand-in for
// the API on 127.0.0.1 answers from recorded answers in the API's own JSON shape.

#include "core/util/encoding.h"
#include "lrc_encoding.h"
#include "lyrics_cache.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "upstream_lyrics.h"

#include "servers/fault_http_server.h"
#include "support/files.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

// Reads a recorded answer from the lrclib fixtures folder, whose path the build supplies through
// SORVANE_FIXTURES_DIR.
std::string fixture(const char *name)
{
    return ReadBytes(QStringLiteral(SORVANE_FIXTURES_DIR "/lrclib/") + QLatin1String(name)).toStdString();
}

// The LRCLIB API as far as the service uses it: /api/get by artist and title, /api/search
// by free text, each answered from a recorded answer, 404 (or an empty list) otherwise.
// With `everyPair`, /api/get finds any pair, for batches of made-up names.
class LrclibStandIn
{
public:
    // Both handlers are registered before start(), because TestHttpServer expects its routes in
    // place before it listens.
    LrclibStandIn()
    {
        m_http.server().Get("/api/get", [this](const httplib::Request &req, httplib::Response &res) {
            // Visit comes first, so every request, a 404 included, is counted, has its agent and
            // parameters recorded, and waits out the latency.
            const Visit visit(*this, req);
            const std::string artist = req.get_param_value("artist_name");
            const std::string title = req.get_param_value("track_name");
            if (const auto it = m_gets.find({artist, title}); it != m_gets.end())
                return res.set_content(fixture(it->second), "application/json");
            // The answer echoes the asked names back, so any made-up pair gets synced lyrics.
            if (everyPair)
                return res.set_content(R"({"id":1,"trackName":")" + title + R"(","artistName":")" + artist +
                                           R"(","albumName":"","duration":1,"instrumental":false,)"
                                           R"("plainLyrics":"x","syncedLyrics":"[00:01.00] x\n"})",
                                       "application/json");
            res.status = 404;
            res.set_content(fixture("not_found.json"), "application/json");
        });
        m_http.server().Get("/api/search", [this](const httplib::Request &req, httplib::Response &res) {
            const Visit visit(*this, req);
            // Only an exact q string matches. Any other query gets status 200 with the recorded
            // empty list.
            const auto it = m_searches.find(req.get_param_value("q"));
            res.set_content(fixture(it == m_searches.end() ? "search_empty.json" : it->second),
                            "application/json");
        });
    }

    // Only the fixture's name is stored, as a pointer, so pass literals. The handlers read both
    // maps without the mutex, so register every answer before start().
    void get(const char *artist, const char *title, const char *answer) { m_gets[{artist, title}] = answer; }
    void search(const char *q, const char *answer) { m_searches[q] = answer; }
    bool start() { return m_http.start(); }
    QByteArray base() const { return QByteArray::fromStdString(m_http.base()); }

    int requests() const { return m_requests; }
    int mostAtOnce() const { return m_mostAtOnce; }
    // Returns a copy taken under the lock, since handler threads insert while tests read.
    std::set<std::string> userAgents()
    {
        std::lock_guard lock(m_mutex);
        return m_userAgents;
    }
    // Every query value the upstream was sent.
    std::vector<std::string> valuesSeen()
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

    // Both are read on handler threads, so set them before the service sends anything.
    bool everyPair = false;
    std::chrono::milliseconds latency{0};

private:
    // Counts a request while it is answered.
    struct Visit
    {
        // m_atOnce counts the requests now in flight. It rises here and falls in the destructor
        // when the handler returns.
        Visit(LrclibStandIn &s, const httplib::Request &req) : self(s)
        {
            ++self.m_requests;
            const int now = ++self.m_atOnce;
            // Raises m_mostAtOnce to now unless another thread stored a larger value. A failed
            // compare_exchange_weak reloads most. For example, with most at 2 and now at 3, a
            // thread storing 4 first makes the exchange fail, most becomes 4, and the loop stops
            // because 3 > 4 is false.
            for (int most = self.m_mostAtOnce;
                 now > most && !self.m_mostAtOnce.compare_exchange_weak(most, now);)
                ;
            {
                std::lock_guard lock(self.m_mutex);
                self.m_userAgents.insert(req.get_header_value("User-Agent"));
                for (const auto &[name, value] : req.params)
                    self.m_values.push_back(value);
            }
            // The sleep happens while the request is still counted, so overlapping requests show
            // up in m_mostAtOnce.
            std::this_thread::sleep_for(self.latency);
        }
        ~Visit() { --self.m_atOnce; }
        LrclibStandIn &self;
    };

    TestHttpServer m_http;
    std::map<std::pair<std::string, std::string>, const char *> m_gets;
    std::map<std::string, const char *> m_searches;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_atOnce{0};
    std::atomic<int> m_mostAtOnce{0};
    std::mutex m_mutex;
    std::set<std::string> m_userAgents;
    std::vector<std::string> m_values;
};

// The bundled service with an upstream, as sorvane-lyricsd builds it, on a port of its own.
class Service
{
public:
    // Members are built in declaration order: library, cache, lookup, service, http, client. They
    // are destroyed in reverse, so the HTTP server stops before the service and lookup it calls
    // into are destroyed.
    Service(const QString &libraryDir, const QString &cacheDir, const QByteArray &upstream,
            std::chrono::milliseconds deadline = std::chrono::milliseconds(8000),
            LrcEncoding encoding = LrcEncoding::Utf8,
            std::chrono::seconds notFoundLifetime = LyricsCache::kNotFoundLifetime)
        : library(libraryDir), cache(cacheDir, notFoundLifetime)
    {
        UpstreamLyrics::Options options;
        options.base = upstream;
        options.deadline = deadline;
        lookup = std::make_unique<UpstreamLyrics>(options, cache);
        service = std::make_unique<LyricsService>(library, LyricsServiceOptions{encoding, lookup.get()});
        service->install(http.server());
        started = http.start();
        client = std::make_unique<httplib::Client>("127.0.0.1", http.port());
        // The query is already percent-encoded by PercentEncodeGb18030, so the client must send it
        // unchanged.
        client->set_url_encode(false);
        // A 60-second read timeout means the service's own deadline, not the client, ends any slow
        // upstream.
        client->set_read_timeout(60, 0);
    }

    // The ids of the answer page for these names, in order, from its "qavot://" list.
    std::vector<QString> ids(const QStringList &names)
    {
        // Each name is followed by "||", as the request format joins them.
        std::string query = "/LrcPP.asp?lrckey=";
        for (const QString &n : names)
            query += PercentEncodeGb18030(n).toStdString() + "||";
        const auto res = client->Get(query.c_str());
        // An empty vector means the page itself failed; a page with no lyrics still gives one
        // empty id per name.
        if (!res || res->status != 200)
            return {};
        page = QString::fromStdString(res->body);
        static const QRegularExpression list(QStringLiteral("\"qavot://([^\"]*)\""));
        const QString ids = list.match(page).captured(1);
        std::vector<QString> out;
        for (const QString &id : ids.split(QLatin1Char('|')))
            out.push_back(id);
        out.pop_back(); // after the last "|"
        return out;
    }

    std::string lyrics(const QString &id)
    {
        const auto res = client->Get(("/Down.asp?lrcid=" + id.toStdString()).c_str());
        // Anything but 200 becomes "<status N>", with N 0 when no response came, so a mismatch
        // shows the status.
        return res && res->status == 200 ? res->body
                                         : "<status " + std::to_string(res ? res->status : 0) + ">";
    }

    LyricsLibrary library;
    LyricsCache cache;
    std::unique_ptr<UpstreamLyrics> lookup;
    std::unique_ptr<LyricsService> service;
    TestHttpServer http;
    std::unique_ptr<httplib::Client> client;
    QString page;
    bool started = false;
};

// One local lyrics file, plus recorded upstream answers for the pairs and the one search that
// kNames needs.
class LyricsUpstreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteBytes(m_library.filePath(QStringLiteral("本地歌手 - 本地的歌.lrc")),
                               "[ar:本地歌手]\n[ti:本地的歌]\n[00:01.00]本地\n"));
        m_upstream.get("苏晴", "雨后的风", "get_synced.json");
        m_upstream.get("白鹭", "城市夜车", "get_plain.json");
        m_upstream.get("青禾乐队", "间奏曲", "get_instrumental.json");
        m_upstream.search("海边的信 陈远", "search_reversed.json");
        ASSERT_TRUE(m_upstream.start());
    }

    // A lifetime of zero makes every cached "not found" old as soon as it is written.
    std::unique_ptr<Service> service(std::chrono::seconds notFoundLifetime = LyricsCache::kNotFoundLifetime)
    {
        return std::make_unique<Service>(m_library.path(), m_cache.path(), m_upstream.base(),
                                         std::chrono::milliseconds(8000), LrcEncoding::Utf8,
                                         notFoundLifetime);
    }

    // Hidden files are listed too, so dot-named temporary files would also be counted.
    QStringList cacheFiles() const { return QDir(m_cache.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_library;
    QTemporaryDir m_cache;
    LrclibStandIn m_upstream;
};

// The expected tables and indexes below follow this order.
const QStringList kNames = {
    QStringLiteral("苏晴 - 雨后的风.mp3"),     // the pair, by /api/get
    QStringLiteral("海边的信 - 陈远.wma"),     // title first: only the search finds it
    QStringLiteral("白鹭 - 城市夜车.mp3"),     // plain lyrics only
    QStringLiteral("青禾乐队 - 间奏曲.mp3"),   // instrumental
    QStringLiteral("无名 - 没有这首.mp3"),     // unknown
    QStringLiteral("本地歌手 - 本地的歌.mp3"), // the library's own
};

TEST_F(LyricsUpstreamTest, AsksTheUpstreamForWhatTheLibraryLacks)
{
    auto s = service();
    ASSERT_TRUE(s->started);
    const std::vector<QString> ids = s->ids(kNames);
    ASSERT_EQ(ids.size(), size_t(kNames.size())) << s->page.toStdString();
    EXPECT_TRUE(s->page.contains(QStringLiteral("id=\"okhtml\"")));

    // Entries 3 and 4, the instrumental and the unknown song, must get no id.
    const struct
    {
        const char *lyrics; // what /Down.asp gives; empty: no id
    } expected[] = {
        {"[ar:苏晴]\n[ti:雨后的风]\n[al:晴雨表]\n[00:12.30] 雨停了\n[00:17.85] 风还在吹\n[00:23.10] \n"},
        {"[ar:陈远]\n[ti:海边的信]\n[al:海边的信]\n[00:09.50] 写给你的信\n[00:14.00] 被海风读过\n"},
        {"[ar:白鹭]\n[ti:城市夜车]\n[al:夜行]\n末班车开过路口\n窗外的灯一盏盏后退\n"},
        {""},
        {""},
        {"[ar:本地歌手]\n[ti:本地的歌]\n[00:01.00]本地\n"},
    };
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kNames[qsizetype(i)].toStdString());
        if (!*expected[i].lyrics) {
            EXPECT_TRUE(ids[i].isEmpty()) << ids[i].toStdString();
            continue;
        }
        EXPECT_EQ(s->lyrics(ids[i]), expected[i].lyrics);
    }
    EXPECT_TRUE(UpstreamLyrics::IsId(ids[0]));
    EXPECT_FALSE(UpstreamLyrics::IsId(ids[5])); // the library's own id

    // Only names the program sent, and only those the library did not answer.
    for (const std::string &value : m_upstream.valuesSeen())
        EXPECT_EQ(value.find("本地"), std::string::npos) << value;
    const std::set<std::string> agents = m_upstream.userAgents();
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_TRUE(
        QString::fromStdString(*agents.begin())
            .contains(QRegularExpression(QStringLiteral(R"(^Sorvane/\d+\.\d+\.\d+ \(\+https?://\S+\)$)"))))
        << *agents.begin();
}

TEST_F(LyricsUpstreamTest, RepeatsAreAnsweredFromTheCacheAcrossRestarts)
{
    std::vector<QString> first;
    {
        auto s = service();
        first = s->ids(kNames);
        ASSERT_EQ(first.size(), size_t(kNames.size()));
    }
    // Counted after the first service is destroyed, so every lookup it made is included.
    const int asked = m_upstream.requests();
    ASSERT_GT(asked, 0);
    // Found and not found, one file each; nothing half-written beside them.
    EXPECT_EQ(cacheFiles().size(), 5) << cacheFiles().join(QLatin1Char(' ')).toStdString();
    for (const QString &file : cacheFiles())
        EXPECT_TRUE(file.endsWith(QLatin1String(".json"))) << file.toStdString();

    auto again = service();
    const std::vector<QString> second = again->ids(kNames);
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_upstream.requests(), asked);
    // A manual retry of an upstream lyric after the restart.
    EXPECT_EQ(again->lyrics(first[1]).rfind("[ar:陈远]\n[ti:海边的信]\n", 0), 0u);
    EXPECT_EQ(m_upstream.requests(), asked);

    // Once "not found" is old, the names without lyrics are asked again; found ones never.
    const auto timesAsked = [this](const char *title) {
        const std::vector<std::string> values = m_upstream.valuesSeen();
        return std::count_if(values.begin(), values.end(),
                             [title](const std::string &v) { return v.find(title) != std::string::npos; });
    };
    EXPECT_EQ(timesAsked("没有这首"), 2); // /api/get, then /api/search
    // A zero lifetime makes the unknown name's cached miss old, so it is asked by get and search
    // again, giving 4. The found title stays at 1.
    auto later = service(std::chrono::seconds(0));
    EXPECT_EQ(later->ids(kNames), first);
    EXPECT_EQ(timesAsked("没有这首"), 4);
    EXPECT_EQ(timesAsked("雨后的风"), 1);
}

// Upstreams that fail in each way a real one can: the page still comes, the name has no
// lyrics, and nothing is cached, so the next request asks again.
struct Fault
{
    const char *name;
    FaultHttpServer::Resource answer;
};

class UpstreamFaultTest : public testing::TestWithParam<Fault>
{};

// The header arrives after 30 seconds, far past the 1000 ms deadline these tests give the service.
FaultHttpServer::Resource stalling()
{
    FaultHttpServer::Resource r = FaultHttpServer::Page("[]", "application/json");
    r.headerDelayMs = 30000;
    return r;
}

// Only the status is set; every other field keeps its default.
FaultHttpServer::Resource failing()
{
    FaultHttpServer::Resource r;
    r.status = 500;
    return r;
}

// The answer opens a JSON string that never closes within its 5 MB.
FaultHttpServer::Resource huge()
{
    // An endless-looking answer: no length announced, 5 MB of a JSON string.
    FaultHttpServer::Resource r;
    r.size = 5 * 1024 * 1024;
    r.byteAt = [](int64_t i) { return i == 0 ? '"' : 'x'; };
    r.noLength = true;
    r.contentType = "application/json";
    return r;
}

// A status-200 HTML page where JSON is expected.
FaultHttpServer::Resource garbled()
{
    return FaultHttpServer::Page("<html>maintenance</html>", "text/html");
}

TEST_P(UpstreamFaultTest, PageComesWithNoLyricsAndNothingIsCached)
{
    FaultHttpServer upstream;
    upstream.add("/api/get", GetParam().answer);
    upstream.add("/api/search", GetParam().answer);
    ASSERT_TRUE(upstream.start());
    QTemporaryDir library;
    QTemporaryDir cache;
    Service s(library.path(), cache.path(), QByteArray::fromStdString(upstream.url("")),
              std::chrono::milliseconds(1000));
    ASSERT_TRUE(s.started);
    const QStringList names = {QStringLiteral("苏晴 - 雨后的风.mp3")};
    // The single name still gets one entry, and it is empty.
    EXPECT_EQ(s.ids(names), std::vector<QString>{QString()}) << s.page.toStdString();
    EXPECT_TRUE(s.page.contains(QStringLiteral("id=\"reitem0\"")));
    const int asked = upstream.seen("/api/get").requests;
    // Exactly one /api/get, so a failure is not retried within the same request.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(s.ids(names), std::vector<QString>{QString()});
    // Nothing was cached, so the same name is asked again.
    EXPECT_EQ(upstream.seen("/api/get").requests, asked + 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, UpstreamFaultTest,
                         testing::Values(Fault{"stalls", stalling()}, Fault{"answers500", failing()},
                                         Fault{"sends5MB", huge()}, Fault{"sendsNoJson", garbled()}),
                         [](const testing::TestParamInfo<Fault> &info) {
                             return std::string(info.param.name);
                         });

// With 100 ms per answer, requests overlap. Sixteen requests for sixteen names show that each
// /api/get succeeded and no search was needed.
TEST_F(LyricsUpstreamTest, NamesAreAskedSeveralAtOnceButNoMoreThanFour)
{
    m_upstream.everyPair = true;
    m_upstream.latency = std::chrono::milliseconds(100);
    QStringList names;
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("歌手%1 - 歌曲%1.mp3").arg(i);
    auto s = service();
    const std::vector<QString> ids = s->ids(names);
    ASSERT_EQ(ids.size(), 16u);
    for (const QString &id : ids)
        EXPECT_TRUE(UpstreamLyrics::IsId(id)) << id.toStdString();
    EXPECT_EQ(m_upstream.requests(), 16);
    EXPECT_GT(m_upstream.mostAtOnce(), 1);
    EXPECT_LE(m_upstream.mostAtOnce(), 4);
}

TEST_F(LyricsUpstreamTest, Gb18030OutputForUpstreamAndLocalLyrics)
{
    // Both upstream and local lyrics must come out in GB18030 when that encoding is chosen.
    Service s(m_library.path(), m_cache.path(), m_upstream.base(), std::chrono::milliseconds(8000),
              LrcEncoding::Gb18030);
    const std::vector<QString> ids = s.ids(kNames);
    ASSERT_EQ(ids.size(), size_t(kNames.size()));
    EXPECT_EQ(s.lyrics(ids[0]),
              EncodeGb18030(QStringLiteral("[ar:苏晴]\n[ti:雨后的风]\n[al:晴雨表]\n[00:12.30] 雨停了\n"
                                           "[00:17.85] 风还在吹\n[00:23.10] \n"))
                  .toStdString());
    EXPECT_EQ(s.lyrics(ids[5]),
              EncodeGb18030(QStringLiteral("[ar:本地歌手]\n[ti:本地的歌]\n[00:01.00]本地\n")).toStdString());
}

TEST_F(LyricsUpstreamTest, UpstreamIdsAreCheckedStrictly)
{
    auto s = service();
    const QString key = LyricsCache::KeyFor(QStringLiteral("无名 - 没有这首.mp3"));
    // The too-short and too-long cases imply a 32-character key. Prefix case, key case, and a
    // value with dot segments and encoded slashes are each rejected with 400 before any lookup.
    const std::pair<QString, int> cases[] = {
        {QLatin1Char('u') + key, 404},                    // well-formed, nothing cached
        {QLatin1Char('u') + key.left(31), 400},           // too short
        {QLatin1Char('u') + key + QLatin1Char('0'), 400}, // too long
        {QLatin1Char('U') + key, 400},                    // not the form given out
        {QLatin1Char('u') + key.toUpper(), 400},
        {QStringLiteral("u..%2F..%2F..%2Fetc%2Fpasswd"), 400},
    };
    for (const auto &[id, status] : cases)
        EXPECT_EQ(s->lyrics(id), "<status " + std::to_string(status) + ">") << id.toStdString();
}

TEST(LrcEncoding, StoredFilesAreDetectedAndConverted)
{
    const QString text = QStringLiteral("[ti:城市夜车]\n[00:01.00]末班车\n");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray gb = EncodeGb18030(text);
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    // UTF-16 is built by hand from each code unit's low and high bytes, after the matching
    // byte-order mark.
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const std::pair<const char *, QByteArray> stored[] = {
        {"utf-8", utf8},       {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8},
        {"utf-16le", utf16le}, {"utf-16be", utf16be},
        {"gbk", gb},           {"gb18030 with mark", QByteArray("\x84\x31\x95\x33") + gb},
    };
    // Each stored form must decode to the same text and convert to both output encodings.
    for (const auto &[name, bytes] : stored) {
        EXPECT_EQ(DecodeLrcBytes(bytes), text) << name;
        EXPECT_EQ(ConvertLrcBytes(bytes, LrcEncoding::Utf8), utf8) << name;
        EXPECT_EQ(ConvertLrcBytes(bytes, LrcEncoding::Gb18030), gb) << name;
    }
    // A GBK file with a stray byte keeps it when GBK is asked for.
    const QByteArray stray = gb + '\xFF';
    EXPECT_EQ(ConvertLrcBytes(stray, LrcEncoding::Gb18030), stray);
    EXPECT_EQ(ParseLrcEncoding(QStringLiteral("UTF-8")), LrcEncoding::Utf8);
    EXPECT_EQ(ParseLrcEncoding(QStringLiteral("gb18030")), LrcEncoding::Gb18030);
    // An encoding name not recognised gives nullopt, not a default.
    EXPECT_EQ(ParseLrcEncoding(QStringLiteral("latin1")), std::nullopt);
}

} // namespace
