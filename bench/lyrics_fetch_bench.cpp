// A 50-file lyrics batch through the program's own fetch against the bundled lyrics
// service on 127.0.0.1, side by side with curl fetching the same 50 addresses.

#include "core/lyrics/answer_protocol.h"
#include "core/lyrics/lyrics_fetch.h"
#include "lyrics_library.h"
#include "lyrics_service.h"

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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kFiles = 50;
    constexpr int kRounds = 5;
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
    httplib::Server server;
    service.install(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    QStringList urls;
    for (int i = 0; i < kFiles; ++i)
        urls.append(LyricsDownloadAddress(host, lyrics.match(QStringLiteral("歌手%1 - 歌曲%1.mp3").arg(i))));

    qint64 bestOurs = -1;
    qint64 bestCurl = -1;
    qint64 bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        bytes = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = out.filePath(QStringLiteral("ours%1.lrc").arg(i));
            if (!FetchLyricsFile(urls[i], path)) {
                std::fprintf(stderr, "fetch %d failed\n", i);
                return 1;
            }
            bytes += QFileInfo(path).size();
        }
        const qint64 ours = t.nsecsElapsed();
        QStringList args{QStringLiteral("-s"), QStringLiteral("-f")};
        for (int i = 0; i < kFiles; ++i)
            args << QStringLiteral("-o") << out.filePath(QStringLiteral("curl%1.lrc").arg(i)) << urls[i];
        t.restart();
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed (is it installed?)\n");
            return 1;
        }
        const qint64 theirs = t.nsecsElapsed();
        bestOurs = bestOurs < 0 ? ours : std::min(bestOurs, ours);
        bestCurl = bestCurl < 0 ? theirs : std::min(bestCurl, theirs);
    }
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
    server.stop();
    listener.join();
    std::printf("lyrics batch: %d files, %lld bytes, best of %d rounds\n", kFiles,
                static_cast<long long>(bytes), kRounds);
    std::printf("  sorvane FetchLyricsFile: %8.2f ms\n", bestOurs / 1e6);
    std::printf("  curl (one process)     : %8.2f ms\n", bestCurl / 1e6);
    std::printf("  ratio sorvane / curl   : %8.2f\n", double(bestOurs) / double(bestCurl));
    return 0;
}
