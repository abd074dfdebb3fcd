// A 50-file lyrics batch through the program's own fetch against the bundled lyrics
// service on 127.0.0.1, side by side with curl fetching the same 50 addresses. Both run as
// whole processes (lyrics_fetch_run fetches as a match run does: one thread, one
// connection, one sync at the end), and the program's fetch also in this process, the
// run's way and one client per file. Each round writes new files.

#include "core/lyrics/answer_protocol.h"
#include "core/lyrics/lyrics_fetch.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "service_server.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace sorvane;

namespace {

// Deletes every file in dir whose name matches the wildcard pattern, so each round writes its
// outputs anew rather than finding the previous round's files.
void removeAll(const QString &dir, const QString &pattern)
{
    for (const QString &name : QDir(dir).entryList({pattern}, QDir::Files))
        QFile::remove(QDir(dir).filePath(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kFiles = 50;
    constexpr int kRounds = 5;
    // Both temporary directories are deleted, with their contents, when main returns.
    QTemporaryDir library;
    QTemporaryDir out;
    for (int i = 0; i < kFiles; ++i) {
        QFile f(library.filePath(QStringLiteral("歌手%1 - 歌曲%1.lrc").arg(i)));
        f.open(QIODevice::WriteOnly);
        QByteArray body = QStringLiteral("[ar:歌手%1]\n[ti:歌曲%1]\n").arg(i).toUtf8();
        for (int line = 0; line < 60; ++line)
            body += QStringLiteral("[%1:%2.00]第 %3 行歌词, 用来测量下载速度\n")
                        .arg(line / 60, 2, 10, QLatin1Char('0'))
                        .arg(line % 60, 2, 10, QLatin1Char('0'))
                        .arg(line)
                        .toUtf8();
        f.write(body);
    }
    lyricsd::LyricsLibrary lyrics(library.path());
    lyricsd::LyricsService service(lyrics);
    lyricsd::ServiceServer server;
    service.install(server);
    // bind_to_any_port takes a free loopback port. listen_after_bind then blocks the listener
    // thread, and the loop below waits until the server accepts connections.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    QStringList urls;
    // Each address comes from matching a song name against the library, so every fetch asks for
    // one of the files written above.
    for (int i = 0; i < kFiles; ++i)
        urls.append(LyricsDownloadAddress(host, lyrics.match(QStringLiteral("歌手%1 - 歌曲%1.mp3").arg(i))));

    qint64 bestProcess = -1, bestRun = -1, bestPerFile = -1, bestCurl = -1;
    qint64 bytes = 0;
    // best keeps the smallest time seen for a slot, with -1 meaning no time yet. Slot values -1,
    // then 40, then 35 leave 40 and then 35.
    const auto best = [](qint64 &slot, qint64 value) { slot = slot < 0 ? value : std::min(slot, value); };
    // A run succeeds only if the process finishes within 60 s, exits normally and returns 0. A
    // crash, a timeout or a nonzero exit all count as failure and end the benchmark.
    const auto runProcess = [](const QString &program, const QStringList &args) {
        QProcess process;
        process.start(program, args);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        removeAll(out.path(), QStringLiteral("*.lrc"));
        // The fetch process takes its work as URL PATH pairs, one pair per file.
        QStringList fetchArgs;
        for (int i = 0; i < kFiles; ++i)
            fetchArgs << urls[i] << out.filePath(QStringLiteral("ours%1.lrc").arg(i));
        t.start();
        if (!runProcess(QStringLiteral(SORVANE_FETCH_RUN), fetchArgs)) {
            std::fprintf(stderr, "the fetch process failed\n");
            return 1;
        }
        best(bestProcess, t.nsecsElapsed());

        // -s silences curl's progress output, and -f turns an HTTP error status into a nonzero
        // exit, which runProcess reports as a failure.
        QStringList args{QStringLiteral("-s"), QStringLiteral("-f")};
        for (int i = 0; i < kFiles; ++i)
            args << QStringLiteral("-o") << out.filePath(QStringLiteral("curl%1.lrc").arg(i)) << urls[i];
        t.restart();
        if (!runProcess(QStringLiteral("curl"), args)) {
            std::fprintf(stderr, "curl failed (is it installed?)\n");
            return 1;
        }
        best(bestCurl, t.nsecsElapsed());

        // One LyricsFetcher serves all kFiles fetches inside the block, and its destruction falls
        // within the timed span.
        t.restart();
        {
            LyricsFetcher fetcher;
            for (int i = 0; i < kFiles; ++i) {
                if (!fetcher.fetchKeepingEventsAlive(urls[i],
                                                     out.filePath(QStringLiteral("run%1.lrc").arg(i)))) {
                    std::fprintf(stderr, "fetch %d failed\n", i);
                    return 1;
                }
            }
        }
        best(bestRun, t.nsecsElapsed());

        t.restart();
        bytes = 0;
        // FetchLyricsFile is called once per file with no shared fetcher. bytes is reset each
        // round, so the summary shows the last round's total.
        for (int i = 0; i < kFiles; ++i) {
            const QString path = out.filePath(QStringLiteral("each%1.lrc").arg(i));
            if (!FetchLyricsFile(urls[i], path)) {
                std::fprintf(stderr, "fetch %d failed\n", i);
                return 1;
            }
            bytes += QFileInfo(path).size();
        }
        best(bestPerFile, t.nsecsElapsed());
    }
    // Only the last round's files are compared: the separate process's output must equal curl's
    // byte for byte, or the benchmark fails.
    for (int i = 0; i < kFiles; ++i) {
        QFile a(out.filePath(QStringLiteral("ours%1.lrc").arg(i)));
        QFile b(out.filePath(QStringLiteral("curl%1.lrc").arg(i)));
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        if (a.readAll() != b.readAll()) {
            std::fprintf(stderr, "file %d differs from curl's\n", i);
            return 1;
        }
    }
    // stop ends listen_after_bind so the listener thread can be joined.
    server.stop();
    listener.join();
    std::printf("lyrics batch: %d files, %lld bytes, best of %d rounds\n", kFiles,
                static_cast<long long>(bytes), kRounds);
    std::printf("  curl, one process              : %8.2f ms\n", bestCurl / 1e6);
    std::printf("  sorvane, one process          : %8.2f ms  ratio to curl %.2f\n", bestProcess / 1e6,
                double(bestProcess) / double(bestCurl));
    std::printf("  in process, one run            : %8.2f ms\n", bestRun / 1e6);
    std::printf("  in process, a client per file  : %8.2f ms\n", bestPerFile / 1e6);
    return 0;
}
