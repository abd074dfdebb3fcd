// lyrics_fetch_run URL PATH [URL PATH]...: fetches lyrics files the way a match run does
// (one thread, one connection, one sync at the end), as a process of its own, for
// lyrics_fetch_bench to time beside curl. Exits 1 at the first failed fetch.

#include "core/lyrics/lyrics_fetch.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    sorvane::LyricsFetcher fetcher;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (!fetcher.fetchKeepingEventsAlive(args[i], args[i + 1]))
            return 1;
    }
    return 0;
}
