// sorvane-lyricsd: the lyrics service the program asks for lyrics, over a folder of
// .lrc files, and the song search engine over the user's music folders.

#include "lyrics_library.h"
#include "lyrics_service.h"
#include "music_library.h"
#include "music_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {

httplib::Server *g_server = nullptr;

void onSignal(int)
{
    if (g_server)
        g_server->stop();
}

int usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "sorvane-lyricsd: %s\n", message);
    std::fprintf(stderr, "usage: sorvane-lyricsd [--library DIR] [--music DIR]... [--listen HOST:PORT]\n"
                         "  --library DIR  serves the .lrc files under DIR\n"
                         "  --music DIR    searches and serves the songs under DIR (may be repeated)\n"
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
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--library") && i + 1 < args.size())
            library = args[++i];
        else if (args[i] == QLatin1String("--music") && i + 1 < args.size())
            music << args[++i];
        else if (args[i] == QLatin1String("--listen") && i + 1 < args.size())
            listen = args[++i];
        else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h"))
            return usage(nullptr);
        else
            return usage("unknown argument");
    }
    if (library.isEmpty() && music.isEmpty())
        return usage("--library or --music is required");
    if (!library.isEmpty() && !QFileInfo(library).isDir())
        return usage("the library folder does not exist");
    for (const QString &folder : music) {
        if (!QFileInfo(folder).isDir())
            return usage("a music folder does not exist");
    }
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || port < 0 || port > 65535)
        return usage("--listen takes HOST:PORT");
    const std::string host = listen.left(colon).toStdString();

    sorvane::lyricsd::LyricsLibrary lyrics(library.isEmpty() ? QString() : QDir(library).absolutePath());
    lyrics.rescan();
    sorvane::lyricsd::MusicLibrary songs(music);
    songs.start();
    httplib::Server server;
    sorvane::lyricsd::LyricsService service(lyrics);
    service.install(server);
    sorvane::lyricsd::MusicService search(songs);
    search.install(server);
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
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
    std::printf("sorvane-lyricsd: listening on http://%s\n", qPrintable(listen));
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
