#pragma once

#include <QString>

namespace sorvane {

inline constexpr int kLyricsReadTimeoutMs = 10000;

// Fetches one lyrics file and stores the answer's body at path, byte for byte, whatever
// its type. Redirects are followed; no data for 10 seconds fails the fetch. The body is
// written beside the target and put in place only when the whole of it has arrived, so a
// failed fetch neither leaves a partial file nor destroys a lyrics file that was there.
// A target that cannot be created fails at once, before any request is sent.
// Blocks the calling thread; raises nothing and shows nothing.
bool FetchLyricsFile(const QString &address, const QString &path);
bool FetchLyricsFile(const QString &address, const QString &path, int readTimeoutMs);

// The same fetch on a worker thread while the calling (window) thread goes on handling
// its events; returns when the fetch has ended.
bool FetchLyricsFileKeepingEventsAlive(const QString &address, const QString &path);

} // namespace sorvane
