#include "core/lyrics/lyrics_fetch.h"

#include "core/net/background_call.h"
#include "core/net/http_client.h"
#include "core/util/atomic_file.h"

#include <QSaveFile>

namespace sorvane {

bool FetchLyricsFile(const QString &address, const QString &path)
{
    return FetchLyricsFile(address, path, kLyricsReadTimeoutMs);
}

bool FetchLyricsFile(const QString &address, const QString &path, int readTimeoutMs)
{
    QSaveFile file(path);
    if (!OpenForAtomicWrite(file))
        return false;

    HttpClient client;
    HttpClient::Request request;
    request.url = HttpClient::EncodedUrl(address);
    request.followRedirects = true;
    request.maxRedirects = 10;
    request.readTimeoutMs = readTimeoutMs;
    request.connectTimeoutMs = readTimeoutMs;
    HttpClient::Handlers handlers;
    handlers.body = [&file](const char *data, size_t size) {
        return file.write(data, qint64(size)) == qint64(size);
    };
    const HttpClient::Result result = client.perform(request, handlers);
    if (!result.ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool FetchLyricsFileKeepingEventsAlive(const QString &address, const QString &path)
{
    return CallKeepingEventsAlive<bool>(
        [address, path] { return FetchLyricsFile(address, path, kLyricsReadTimeoutMs); });
}

} // namespace sorvane
