#pragma once

#include "lyrics_cache.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sorvane {
class HttpClient;
}

namespace sorvane::lyricsd {

// Lyrics for the songs the local library does not know, from an LRCLIB lyrics database
// (its /api/get and /api/search). Each requested name without its extension is split at
// " - " into artist and title; the exact pair is asked first, then a search, whose
// candidates count only when their artist and title equal the name's two parts in either
// order (the form names are compared by). Time-tagged lyrics win over plain text, and an
// instrumental track has none.
//
// A small pool of threads, each with its own HTTP client, asks for the names of all
// answer pages at once, at most `concurrency` at a time, so that a batch costs about
// names / concurrency round trips, and the upstream sees a polite client however many
// pages are asked for. Whatever has not come by a page's deadline counts as no lyrics
// and is given up, so the page never waits longer for a slow or broken upstream. Every
// definite answer goes to the cache; an error, a time-out or an over-long answer does not,
// and is asked again next time.
//
// The upstream's answers are data only: their texts become lyrics and shown names, never
// a path; an id is "u" and the cache key of the requested name.
class UpstreamLyrics
{
public:
    struct Options
    {
        QByteArray base; // the API's base address, "https://lrclib.net"
        std::chrono::milliseconds deadline{8000};
        int concurrency = 4;
        qint64 maxAnswerBytes = 1024 * 1024;
        QByteArray userAgent; // empty: DefaultUserAgent()
    };

    struct Match
    {
        QString id;
        QString shownName; // "artist - title" as the upstream writes them
        bool synced = false;
    };

    UpstreamLyrics(Options options, LyricsCache &cache);
    ~UpstreamLyrics();
    UpstreamLyrics(const UpstreamLyrics &) = delete;
    UpstreamLyrics &operator=(const UpstreamLyrics &) = delete;

    // One result per name, in order. Names the cache answers cost no request.
    std::vector<std::optional<Match>> lookUp(const QStringList &names);

    // The lyrics file behind an id lookUp gave: time-tagged or plain lines under [ar:],
    // [ti:] and [al:] tags.
    std::optional<QString> lyrics(const QString &id);

    static bool IsId(QStringView id);
    // "Sorvane/<version> (+<project page>)", as LRCLIB asks its clients to say who they are.
    static QByteArray DefaultUserAgent();

private:
    struct Batch;
    struct Job
    {
        std::shared_ptr<Batch> batch;
        size_t index = 0;
    };
    struct Worker
    {
        std::thread thread;
        std::unique_ptr<HttpClient> client;
        const Batch *current = nullptr;
    };

    void work(Worker &worker);

    Options m_options;
    LyricsCache &m_cache;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopping = false;
};

} // namespace sorvane::lyricsd
