// sorvane-lyricsd: the lyrics service the program asks for lyrics, over a folder of
// .lrc files, and the song search engine over the user's music folders.

#include "lrc_encoding.h"
#include "lyrics_cache.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "music_library.h"
#include "music_service.h"
#include "service_server.h"
#include "upstream_lyrics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Global so the signal handler, which gets no context, can reach the server. It stays null until
// the server exists, so an earlier signal does nothing.
httplib::Server *g_server = nullptr;

// Stopping the server makes listen_after_bind return, so main returns 0 and the libraries'
// destructors run.
void onSignal(int)
{
    if (g_server)
        g_server->stop();
}

// Prints the optional reason, then the usage text; exit status 2 marks a bad command line.
int usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "sorvane-lyricsd: %s\n", message);
    std::fprintf(stderr,
                 "usage: sorvane-lyricsd [--library DIR] [--music DIR]... [--listen HOST:PORT]\n"
                 "                       [--upstream URL [--cache DIR] [--upstream-deadline MS]]\n"
                 "                       [--lrc-encoding utf-8|gb18030]\n"
                 "  --library DIR            serves the .lrc files under DIR\n"
                 "  --music DIR              searches and serves the songs under DIR (may be repeated)\n"
                 "  --upstream URL           asks the LRCLIB API at URL (https://lrclib.net) for the songs\n"
                 "                           the library lacks; their names leave this machine\n"
                 "  --cache DIR              keeps the upstream's answers in DIR\n"
                 "                           (default $XDG_CACHE_HOME/sorvane/lyrics)\n"
                 "  --upstream-deadline MS   longest wait for the upstream per request (default 8000)\n"
                 "  --lrc-encoding ENC       encoding of the lyrics sent: utf-8 (default) or gb18030\n"
                 "  listens on 127.0.0.1:8760 by default\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString library;
    QStringList music;
    QString listen = QStringLiteral("127.0.0.1:8760");
    QString upstream;
    QString cacheDir;
    QString deadline;
    QString encodingName = QStringLiteral("utf-8");
    const QStringList args = QCoreApplication::arguments();
    // An option that takes a value only matches when a value follows, so a trailing "--library"
    // falls through to "unknown argument". Repeated options keep the last value, except --music,
    // which accumulates.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--library") && i + 1 < args.size())
            library = args[++i];
        else if (args[i] == QLatin1String("--music") && i + 1 < args.size())
            music << args[++i];
        else if (args[i] == QLatin1String("--listen") && i + 1 < args.size())
            listen = args[++i];
        else if (args[i] == QLatin1String("--upstream") && i + 1 < args.size())
            upstream = args[++i];
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else if (args[i] == QLatin1String("--upstream-deadline") && i + 1 < args.size())
            deadline = args[++i];
        else if (args[i] == QLatin1String("--lrc-encoding") && i + 1 < args.size())
            encodingName = args[++i];
        else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h"))
            return usage(nullptr);
        else
            return usage("unknown argument");
    }
    // At least one source of answers is required.
    if (library.isEmpty() && music.isEmpty() && upstream.isEmpty())
        return usage("--library, --music or --upstream is required");
    if (!library.isEmpty() && !QFileInfo(library).isDir())
        return usage("the library folder does not exist");
    for (const QString &folder : music) {
        if (!QFileInfo(folder).isDir())
            return usage("a music folder does not exist");
    }
    // The last colon splits the port, so "::1:8760" gives host "::1" and port 8760. ":8760" (colon
    // at 0) and a value with no colon are both rejected.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    // This range check accepts port 0.
    if (!portOk || port < 0 || port > 65535)
        return usage("--listen takes HOST:PORT");
    const std::string host = listen.left(colon).toStdString();
    const std::optional<sorvane::lyricsd::LrcEncoding> encoding =
        sorvane::lyricsd::ParseLrcEncoding(encodingName);
    if (!encoding)
        return usage("--lrc-encoding takes utf-8 or gb18030");
    // StrictMode parsing; the checks below require an absolute http or https URL with a host and
    // no query or fragment.
    const QUrl upstreamUrl(upstream, QUrl::StrictMode);
    if (!upstream.isEmpty() &&
        (!upstreamUrl.isValid() || upstreamUrl.host().isEmpty() ||
         (upstreamUrl.scheme() != QLatin1String("https") && upstreamUrl.scheme() != QLatin1String("http")) ||
         upstreamUrl.hasQuery() || upstreamUrl.hasFragment()))
        return usage("--upstream takes an http or https address, like https://lrclib.net");
    // deadlineOk starts true only when no deadline was given, so the default 8000 skips toInt,
    // while "abc" fails it.
    bool deadlineOk = deadline.isEmpty();
    const int deadlineMs = deadline.isEmpty() ? 8000 : deadline.toInt(&deadlineOk);
    if (!deadlineOk || deadlineMs < 100 || deadlineMs > 600000)
        return usage("--upstream-deadline takes milliseconds from 100 to 600000");
    // Both options only act on the upstream, so giving them without it is an error.
    if ((!cacheDir.isEmpty() || !deadline.isEmpty()) && upstream.isEmpty())
        return usage("--cache and --upstream-deadline need --upstream");

    // A relative --library path is made absolute here.
    sorvane::lyricsd::LyricsLibrary lyrics(library.isEmpty() ? QString() : QDir(library).absolutePath());
    // Per LyricsLibrary's declaration, start() scans once before returning, so the count printed
    // below reflects that scan.
    lyrics.start();
    sorvane::lyricsd::MusicLibrary songs(music);
    songs.start();
    // The cache is built even without an upstream, but only the upstream receives it.
    sorvane::lyricsd::LyricsCache cache(cacheDir.isEmpty() ? sorvane::lyricsd::LyricsCache::DefaultDir()
                                                           : QDir(cacheDir).absolutePath());
    std::unique_ptr<sorvane::lyricsd::UpstreamLyrics> lyricsUpstream;
    if (!upstream.isEmpty()) {
        sorvane::lyricsd::UpstreamLyrics::Options options;
        options.base = upstreamUrl.toEncoded();
        options.deadline = std::chrono::milliseconds(deadlineMs);
        lyricsUpstream = std::make_unique<sorvane::lyricsd::UpstreamLyrics>(options, cache);
    }
    sorvane::lyricsd::ServiceServer server;
    // The service keeps a reference to lyrics and a raw upstream pointer; both are declared
    // earlier, so they outlive the service.
    sorvane::lyricsd::LyricsService service(lyrics, {*encoding, lyricsUpstream.get()});
    service.install(server);
    sorvane::lyricsd::MusicService search(songs);
    search.install(server);
    // Set before the handlers are installed, so a signal never sees a half-set pointer.
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Binding before printing means a busy port exits with 1 and never prints the listening line.
    if (!server.bind_to_port(host.c_str(), port)) {
        std::fprintf(stderr, "sorvane-lyricsd: cannot listen on %s\n", qPrintable(listen));
        return 1;
    }
    if (!library.isEmpty())
        std::printf("sorvane-lyricsd: %d lyrics files in %s\n", lyrics.size(),
                    qPrintable(QDir::toNativeSeparators(library)));
    if (!music.isEmpty())
        std::printf("sorvane-lyricsd: %lld songs in %s\n", static_cast<long long>(songs.size()),
                    qPrintable(music.join(QStringLiteral(", "))));
    if (lyricsUpstream)
        std::printf("sorvane-lyricsd: asking %s for the lyrics it lacks (song names leave this machine), "
                    "cache in %s\n",
                    qPrintable(upstream), qPrintable(QDir::toNativeSeparators(cache.dir())));
    std::printf("sorvane-lyricsd: listening on http://%s\n", qPrintable(listen));
    // Flushes the startup lines before listen blocks, so they show up even when stdout is a pipe.
    std::fflush(stdout);
    // Blocks until onSignal stops the server.
    server.listen_after_bind();
    return 0;
}
