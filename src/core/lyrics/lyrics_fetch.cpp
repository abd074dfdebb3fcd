#include "core/lyrics/lyrics_fetch.h"

#include "core/net/background_call.h"
#include "core/net/http_client.h"
#include "core/util/atomic_file.h"
#include "core/util/log_categories.h"

#include <QSaveFile>

namespace sorvane {

bool FetchLyricsFile(const QString &address, const QString &path)
{
    return FetchLyricsFile(address, path, kLyricsReadTimeoutMs);
}

bool FetchLyricsFile(const QString &address, const QString &path, int readTimeoutMs)
{
    QSaveFile file(path);
    QString fileError;
    if (!OpenForAtomicWrite(file, &fileError)) {
        qCWarning(lcLyrics).noquote() << "cannot fetch" << address << "to" << path << "-" << fileError;
        return false;
    }

    HttpClient client;
    HttpClient::Request request;
    request.url = HttpClient::EncodedUrl(address);
    request.followRedirects = true;
    request.maxRedirects = 10;
    request.readTimeoutMs = readTimeoutMs;
    request.connectTimeoutMs = readTimeoutMs;
    request.totalTimeoutMs = LyricsFetchLimits::TotalTimeoutMs;
    request.lowSpeedBytesPerSecond = LyricsFetchLimits::LowSpeedBytesPerSecond;
    request.lowSpeedSeconds = LyricsFetchLimits::LowSpeedSeconds;
    const qint64 maxBytes = LyricsFetchLimits::MaxBytes;
    qint64 written = 0;
    HttpClient::Handlers handlers;
    handlers.bodyBegins = [&fileError, maxBytes](long, qint64 contentLength,
                                                 const HttpClient::ContentRange &) {
        if (contentLength <= maxBytes)
            return true;
        fileError = QStringLiteral("%1 bytes announced, more than %2").arg(contentLength).arg(maxBytes);
        return false;
    };
    handlers.body = [&file, &fileError, &written, maxBytes](const char *data, size_t size) {
        if (qint64(size) > maxBytes - written) {
            fileError = QStringLiteral("more than %1 bytes").arg(maxBytes);
            return false;
        }
        written += qint64(size);
        if (file.write(data, qint64(size)) == qint64(size))
            return true;
        // Kept now: cancelling the write replaces the file's reason with its own.
        fileError = file.errorString();
        return false;
    };
    const HttpClient::Result result = client.perform(request, handlers);
    if (!result.ok) {
        file.cancelWriting();
        QString reason = QStringLiteral("status %1, %2").arg(result.status).arg(result.error);
        if (!fileError.isEmpty())
            reason += QStringLiteral(", ") + fileError;
        qCWarning(lcLyrics).noquote() << "cannot fetch" << address << "to" << path << "-" << reason;
        return false;
    }
    if (!CommitAtomicWrite(file, &fileError)) {
        qCWarning(lcLyrics).noquote() << "cannot store" << address << "at" << path << "-" << fileError;
        return false;
    }
    return true;
}

bool FetchLyricsFileKeepingEventsAlive(const QString &address, const QString &path)
{
    return CallKeepingEventsAlive<bool>(
        [address, path] { return FetchLyricsFile(address, path, kLyricsReadTimeoutMs); });
}

} // namespace sorvane
