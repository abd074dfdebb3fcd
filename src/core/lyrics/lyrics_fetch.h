#pragma once

#include "core/net/background_call.h"

#include <QString>

#include <memory>

namespace sorvane {

inline constexpr int kLyricsReadTimeoutMs = 10000;

// What one fetch may cost, whichever host answers: a lyrics file is a few kilobytes, so
// more than this is not one, and a host must not fill the song's folder or hold the
// fetch for ever. Static so that tests and tools can lower them.
struct LyricsFetchLimits
{
    static inline qint64 MaxBytes = 1024 * 1024;
    static inline int TotalTimeoutMs = 60000; // redirects included
    // Slower than this for LowSpeedSeconds fails the fetch; 0 turns the check off.
    static inline long LowSpeedBytesPerSecond = 32;
    static inline int LowSpeedSeconds = 20;
};

// Fetches one lyrics file and stores the answer's body at path, byte for byte, whatever
// its type. Redirects are followed; no data for 10 seconds fails the fetch, and so does
// a body over LyricsFetchLimits::MaxBytes (announced or sent), the end of the overall
// deadline, or a transfer below the minimum speed. The body is
// written beside the target and put in place only when the whole of it has arrived, so a
// failed fetch neither leaves a partial file nor destroys a lyrics file that was there.
// A target that cannot be created fails at once, before any request is sent.
// Blocks the calling thread; raises nothing and shows nothing.
bool FetchLyricsFile(const QString &address, const QString &path);
bool FetchLyricsFile(const QString &address, const QString &path, int readTimeoutMs);
// The same over the caller's client, whose connections later fetches reuse. The file is
// not synced to the disk unless it replaced one; the caller syncs a run of them at its end.
class HttpClient;
bool FetchLyricsFile(HttpClient &client, const QString &address, const QString &path, int readTimeoutMs);

// The same fetch on a worker thread while the calling (window) thread goes on handling
// its events; returns when the fetch has ended.
bool FetchLyricsFileKeepingEventsAlive(const QString &address, const QString &path);

// The fetches of one match run: one thread and one connection to the lyrics host for all
// of them, and one sync of the written files at the end (finish, or when it goes).
class LyricsFetcher
{
public:
    LyricsFetcher();
    ~LyricsFetcher();
    LyricsFetcher(const LyricsFetcher &) = delete;
    LyricsFetcher &operator=(const LyricsFetcher &) = delete;

    // A fetch as FetchLyricsFile, on the run's thread, while the window's events go on.
    bool fetchKeepingEventsAlive(const QString &address, const QString &path);
    // Makes the files fetched so far durable, in the background: nothing waits for it.
    void finish();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    WorkerThread m_worker; // after m_shared: ends, with its jobs done, before it goes
};

} // namespace sorvane
