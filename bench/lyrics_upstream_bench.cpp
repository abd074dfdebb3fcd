// A 50-name answer page of the bundled lyrics service whose library knows none of the
// songs, so every name goes to a stand-in LRCLIB upstream on 127.0.0.1 that takes 200 ms
// per request: the time until the page, beside the floor of 50 / concurrency round trips
// and beside asking one name after another. Then the same page again, from the cache.

#include "lyrics_cache.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "upstream_lyrics.h"

#include "core/util/encoding.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace sorvane;
using namespace sorvane::lyricsd;

namespace {

// Each answer page asks for kNames names, and the benchmark keeps the best of kRounds rounds.
constexpr int kNames = 50;
constexpr int kRounds = 3;
// Every upstream request sleeps kLatencyMs, and the lookup may run up to kConcurrency of them at
// once.
constexpr int kLatencyMs = 200;
constexpr int kConcurrency = 4;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    httplib::Server upstream;
    std::atomic<int> requests{0};
    upstream.Get("/api/get", [&requests](const httplib::Request &req, httplib::Response &res) {
        // requests counts every upstream call across all rounds, so the cached page can be checked
        // for asking again.
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLatencyMs));
        const std::string artist = req.get_param_value("artist_name");
        const std::string title = req.get_param_value("track_name");
        std::string synced;
        // The 40 synced lines end in a backslash followed by n, which the JSON string below reads
        // as an escaped newline.
        for (int line = 0; line < 40; ++line)
            synced +=
                "[00:" + std::to_string(10 + line) + ".00] " + title + " 第" + std::to_string(line) + "行\\n";
        res.set_content(R"({"id":1,"trackName":")" + title + R"(","artistName":")" + artist +
                            R"(","albumName":"专辑","duration":200,"instrumental":false,"plainLyrics":"x",)"
                            R"("syncedLyrics":")" +
                            synced + "\"}",
                        "application/json");
    });
    // As a real server's: headers and body leave at once, with no wait on a delayed ack.
    upstream.set_tcp_nodelay(true);
    const int upstreamPort = upstream.bind_to_any_port("127.0.0.1");
    std::thread upstreamThread([&upstream] { upstream.listen_after_bind(); });
    while (!upstream.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The library directory is empty, so no name can be answered locally and every one must go
    // upstream.
    QTemporaryDir emptyLibrary;
    LyricsLibrary library(emptyLibrary.path());
    // The query lists every name percent-encoded in GB18030, each followed by "||".
    std::string query = "/LrcPP.asp?lrckey=";
    for (int i = 0; i < kNames; ++i)
        query += PercentEncodeGb18030(QStringLiteral("歌手%1 - 歌曲%1.mp3").arg(i)).toStdString() + "||";

    // answerPage times one GET of the whole query. It returns how many ids the page lists, or -1
    // when the request fails, the status is not 200, or the list is missing.
    const auto answerPage = [&query](int port, qint64 *ms) {
        httplib::Client client("127.0.0.1", port);
        // URL encoding is off because the query is already percent-encoded.
        client.set_url_encode(false);
        client.set_read_timeout(60, 0);
        QElapsedTimer t;
        t.start();
        const auto res = client.Get(query.c_str());
        *ms = t.elapsed();
        if (!res || res->status != 200)
            return -1;
        const std::string &body = res->body;
        // Ids found: "u" and 32 hex digits each, in the "qavot://" list.
        const size_t list = body.find("qavot://");
        const size_t end = body.find('"', list);
        if (list == std::string::npos || end == std::string::npos)
            return -1;
        // The list begins 8 characters past the marker, which is the marker's length, and ends at
        // the next quote. Each id is a u followed by hex digits, which never contain u, so
        // counting u's counts the ids.
        const std::string ids = body.substr(list + 8, end - list - 8);
        return int(std::count(ids.begin(), ids.end(), 'u'));
    };

    qint64 bestCold = -1;
    qint64 bestCached = -1;
    int foundCold = 0;
    int foundCached = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round gets a fresh cache directory, so the round's first page is always cold.
        QTemporaryDir cacheDir;
        LyricsCache cache(cacheDir.path());
        UpstreamLyrics::Options options;
        options.base = "http://127.0.0.1:" + QByteArray::number(upstreamPort);
        options.concurrency = kConcurrency;
        options.deadline = std::chrono::seconds(30);
        // The lookup and the service are rebuilt each round on that round's cache, so no round
        // inherits earlier answers.
        UpstreamLyrics lookup(options, cache);
        LyricsService service(library, {LrcEncoding::Utf8, &lookup});
        httplib::Server server;
        service.install(server);
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread listener([&server] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        qint64 cold = 0;
        qint64 cached = 0;
        foundCold = answerPage(port, &cold);
        // asked records the upstream count after the cold page. Any rise during the second page
        // means the cache did not answer it, and the run fails.
        const int asked = requests.load();
        foundCached = answerPage(port, &cached);
        if (requests.load() != asked) {
            std::fprintf(stderr, "the repeated page asked the upstream again\n");
            return 1;
        }
        server.stop();
        listener.join();
        // Both pages must list every name, or their times would measure a partial answer.
        if (foundCold != kNames || foundCached != kNames) {
            std::fprintf(stderr, "found %d and %d of %d names\n", foundCold, foundCached, kNames);
            return 1;
        }
        bestCold = bestCold < 0 ? cold : std::min(bestCold, cold);
        bestCached = bestCached < 0 ? cached : std::min(bestCached, cached);
    }
    upstream.stop();
    upstreamThread.join();

    // floorMs assumes kConcurrency requests are always in flight: 50 * 200 / 4 = 2500 ms.
    const int floorMs = kNames * kLatencyMs / kConcurrency;
    std::printf("answer page for %d names, upstream %d ms per request, %d at once, best of %d rounds\n",
                kNames, kLatencyMs, kConcurrency, kRounds);
    std::printf("  until the page (cold cache)     : %8lld ms\n", static_cast<long long>(bestCold));
    std::printf("  floor %d / %d x %d ms           : %8d ms\n", kNames, kConcurrency, kLatencyMs, floorMs);
    std::printf("  ratio page / floor              : %8.2f\n", double(bestCold) / floorMs);
    // Whole rounds round up: (50 + 3) / 4 = 13 batches, and 13 * 200 = 2600 ms. That is the time
    // if requests go in fixed groups of four.
    std::printf("  (%d whole rounds of %d         : %8d ms)\n", (kNames + kConcurrency - 1) / kConcurrency,
                kConcurrency, (kNames + kConcurrency - 1) / kConcurrency * kLatencyMs);
    // One name after another costs 50 * 200 = 10,000 ms.
    std::printf("  one name after another would be : %8d ms\n", kNames * kLatencyMs);
    std::printf("  the same page from the cache    : %8lld ms\n", static_cast<long long>(bestCached));
    return 0;
}
