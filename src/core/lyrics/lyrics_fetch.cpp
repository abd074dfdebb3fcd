/*
 * Fetches one lyrics file into place through a replacing file. It can run on the calling thread,
 * on a throwaway worker while the window's events run, or on a LyricsFetcher's single worker that
 * reuses one HttpClient for a whole run. The core overload opens the target first, lets the client
 * stream the body into it under the size limits, and commits only on success. The other overloads
 * add their own client, a thread, or the sync of the written folder.
 */
#include "core/lyrics/lyrics_fetch.h"

#include "core/net/background_call.h"
#include "core/net/http_client.h"
#include "core/util/atomic_file.h"
#include "core/util/log_categories.h"

#include <QFileInfo>
#include <QSet>

#include <thread>

namespace sorvane {

bool FetchLyricsFile(const QString &address, const QString &path)
{
    return FetchLyricsFile(address, path, kLyricsReadTimeoutMs);
}

bool FetchLyricsFile(HttpClient &client, const QString &address, const QString &path, int readTimeoutMs)
{
    // The target is opened before any request, so a target that cannot be created costs no network
    // traffic.
    ReplacingFile file(path);
    QString fileError;
    if (!file.open(&fileError)) {
        qCWarning(lcLyrics).noquote() << "cannot fetch" << address << "to" << path << "-" << fileError;
        return false;
    }

    HttpClient::Request request;
    request.url = HttpClient::EncodedUrl(address);
    request.followRedirects = true;
    request.maxRedirects = 10;
    request.readTimeoutMs = readTimeoutMs;
    // The connection phase gets the same allowance as the wait for data.
    request.connectTimeoutMs = readTimeoutMs;
    request.totalTimeoutMs = LyricsFetchLimits::TotalTimeoutMs;
    request.lowSpeedBytesPerSecond = LyricsFetchLimits::LowSpeedBytesPerSecond;
    request.lowSpeedSeconds = LyricsFetchLimits::LowSpeedSeconds;
    const qint64 maxBytes = LyricsFetchLimits::MaxBytes;
    qint64 written = 0;
    HttpClient::Handlers handlers;
    handlers.bodyBegins = [&fileError, maxBytes](long, qint64 contentLength,
                                                 const HttpClient::ContentRange &) {
        // An unknown length arrives as -1 and passes. Only an announced length over the limit
        // stops the transfer before any byte is written.
        if (contentLength <= maxBytes)
            return true;
        fileError = QStringLiteral("%1 bytes announced, more than %2").arg(contentLength).arg(maxBytes);
        return false;
    };
    handlers.body = [&file, &fileError, &written, maxBytes](const char *data, size_t size) {
        // The check compares against the room left, so written + size cannot overflow. With the 1
        // MiB limit and 1,048,000 bytes written, 576 bytes remain, so a 1,000-byte chunk fails.
        if (qint64(size) > maxBytes - written) {
            fileError = QStringLiteral("more than %1 bytes").arg(maxBytes);
            return false;
        }
        written += qint64(size);
        return file.write(data, qint64(size), &fileError);
    };
    const HttpClient::Result result = client.perform(request, handlers);
    if (!result.ok) {
        // Discards what was written and leaves any earlier file at path untouched.
        file.cancel();
        QString reason = QStringLiteral("status %1, %2").arg(result.status).arg(result.error);
        if (!fileError.isEmpty())
            reason += QStringLiteral(", ") + fileError;
        qCWarning(lcLyrics).noquote() << "cannot fetch" << address << "to" << path << "-" << reason;
        return false;
    }
    if (!file.commit(&fileError)) {
        qCWarning(lcLyrics).noquote() << "cannot store" << address << "at" << path << "-" << fileError;
        return false;
    }
    return true;
}

bool FetchLyricsFile(const QString &address, const QString &path, int readTimeoutMs)
{
    HttpClient client;
    if (!FetchLyricsFile(client, address, path, readTimeoutMs))
        return false;
    // Only this self-contained overload syncs at once. The client overload leaves syncing to its
    // caller.
    SyncFileSystemOf(QFileInfo(path).absolutePath());
    return true;
}

bool FetchLyricsFileKeepingEventsAlive(const QString &address, const QString &path)
{
    return CallKeepingEventsAlive<bool>(
        [address, path] { return FetchLyricsFile(address, path, kLyricsReadTimeoutMs); });
}

struct LyricsFetcher::Shared
{
    HttpClient client;
    QSet<QString> folders; // written to since the last sync
};

LyricsFetcher::LyricsFetcher() : m_shared(std::make_shared<Shared>()) {}

LyricsFetcher::~LyricsFetcher()
{
    finish();
}

bool LyricsFetcher::fetchKeepingEventsAlive(const QString &address, const QString &path)
{
    // The folders set is touched only by jobs on this one worker thread, here and in finish, so it
    // needs no lock.
    return m_worker.callKeepingEventsAlive<bool>([shared = m_shared, address, path] {
        const bool ok = FetchLyricsFile(shared->client, address, path, kLyricsReadTimeoutMs);
        if (ok)
            shared->folders.insert(QFileInfo(path).absolutePath());
        return ok;
    });
}

void LyricsFetcher::finish()
{
    // Taken on the worker, after every fetch given to it, so no sync misses a file. The sync
    // runs on a thread of its own that nobody waits for: it writes out everything pending on
    // that disk (a large download too), and the window must not wait for that when the run
    // ends and this goes.
    m_worker.post([shared = m_shared] {
        QSet<QString> folders;
        // Swapping empties the set, so a second finish finds nothing and starts no thread.
        folders.swap(shared->folders);
        if (folders.isEmpty())
            return;
        std::thread([folders = std::move(folders)] {
            for (const QString &folder : folders)
                SyncFileSystemOf(folder);
        }).detach();
    });
}

} // namespace sorvane
