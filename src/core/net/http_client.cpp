/*
 * Wraps libcurl so that each HttpClient runs one blocking transfer at a time. It uses an easy
 * handle driven by its own multi handle, and both are reused from request to request. perform
 * configures the easy handle from the Request, points the Impl at the caller's Handlers and
 * Result, and polls until the transfer ends, is aborted or stays idle too long. The header, body
 * and socket callbacks update that per-transfer state and call the handlers. Every client shares
 * name resolutions through one share handle, and abort may come from another thread to end the
 * loop.
 */
#include "core/net/http_client.h"

#include "core/util/encoding.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace sorvane {

namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce()
{
    static std::once_flag once;
    // call_once makes the global init happen once, even when clients are first made on several
    // threads together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Resolved names shared by every client of the program, so a batch of fetches from one
// host resolves it once. Open connections are not shared: libcurl does not support
// sharing them between threads that transfer at the same time, as download workers do.
class SharedNames
{
public:
    static CURLSH *handle()
    {
        // A function-local static, so the share handle is made on first use and its construction
        // is thread-safe.
        static SharedNames instance;
        return instance.m_share;
    }

private:
    SharedNames()
    {
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &unlock);
        // The lock callbacks are static, and the user pointer is how they reach this instance's
        // mutexes.
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // Lives until the process ends: easy handles may still refer to it at exit.

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *user)
    {
        // There is one mutex per kind of shared data. Shared and exclusive access take the same
        // mutex.
        static_cast<SharedNames *>(user)->m_locks[index(data)].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *user)
    {
        static_cast<SharedNames *>(user)->m_locks[index(data)].unlock();
    }
    static size_t index(curl_lock_data data) { return size_t(data) % kLocks; }

    static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH *m_share = nullptr;
    std::mutex m_locks[kLocks];
};

} // namespace

struct HttpClient::Impl
{
    CURL *easy = nullptr;
    CURLM *multi = nullptr;

    // Per transfer.
    const Handlers *handlers = nullptr;
    Clock::time_point lastData;
    long headerStatus = 0;
    bool bodyStarted = false;
    bool stoppedByHandler = false;
    bool connectedReported = false;
    ContentRange range; // of the answer whose headers came last
    QString host;
    Result *result = nullptr;

    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t n = size * count;
        // Header data counts as activity for the idle timer in perform, just as body data does.
        self->lastData = Clock::now();
        if (!self->connectedReported) {
            self->connectedReported = true;
            if (self->handlers->phase)
                self->handlers->phase(Phase::Connected, self->host);
        }
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer begins (after a redirect or a 100 Continue).
            const QList<QByteArray> parts = line.split(' ');
            // "HTTP/1.1 206 Partial Content" gives 206; a status line without a code gives 0.
            self->headerStatus = parts.size() > 1 ? parts[1].toLong() : 0;
            self->range = {};
        } else if (line.size() > 14 && qstrnicmp(line.constData(), "content-range:", 14) == 0) {
            self->range = ParseContentRange(line.mid(14));
        }
        // Returning anything but n would make libcurl fail the transfer.
        return n;
    }

    bool beginBody()
    {
        // Set first, so onBody calls this at most once per transfer.
        bodyStarted = true;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        result->contentLength = length;
        result->status = status;
        result->contentRange = range;
        if (handlers->bodyBegins && !handlers->bodyBegins(status, length, range)) {
            stoppedByHandler = true;
            // Returning false makes onBody return 0, which libcurl treats as a write error that
            // ends the transfer.
            return false;
        }
        return true;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t n = size * count;
        self->lastData = Clock::now();
        // The body of an error answer is not the resource; it is never handed on.
        long status = 0;
        curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
        // Returning n keeps the transfer going, so a redirect's own body or an error page is read
        // and dropped instead of failing the transfer.
        if (status >= 300)
            return n;
        if (!self->bodyStarted && !self->beginBody())
            return 0;
        if (self->handlers->body && !self->handlers->body(data, n)) {
            self->stoppedByHandler = true;
            return 0;
        }
        return n;
    }

    static curl_socket_t onOpenSocket(void *user, curlsocktype, struct curl_sockaddr *address)
    {
        auto *self = static_cast<Impl *>(user);
        // Reported for each socket libcurl opens, which can happen more than once per transfer.
        if (self->handlers->phase)
            self->handlers->phase(Phase::Connecting, self->host);
        return ::socket(address->family, address->socktype, address->protocol);
    }
};

HttpClient::HttpClient() : d(new Impl)
{
    initCurlOnce();
    d->easy = curl_easy_init();
    // Both handles live as long as the client and serve each perform, so a later request to the
    // same host can use a connection an earlier one left open.
    d->multi = curl_multi_init();
}

HttpClient::~HttpClient()
{
    // perform removes the easy handle from the multi handle on every path before it returns.
    curl_multi_cleanup(d->multi);
    curl_easy_cleanup(d->easy);
    delete d;
}

QByteArray HttpClient::EncodedUrl(const QString &address)
{
    // The servers these addresses come from speak GBK: a character outside ASCII goes out
    // as its GB18030 bytes, which equal GBK for every GBK character, never as UTF-8.
    // Blanks and control characters are escaped; everything else, "%" escapes included
    // (well-formed or not), goes out as written.
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(address.size() * 2);
    const auto escape = [&out](unsigned char b) {
        out.append('%');
        out.append(kHex[b >> 4]);
        out.append(kHex[b & 0x0F]);
    };
    qsizetype i = 0;
    while (i < address.size()) {
        const QChar c = address.at(i);
        if (c.unicode() < 0x80) {
            // "a b" becomes "a%20b"; a tab or DEL is escaped the same way.
            if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                escape(static_cast<unsigned char>(c.unicode()));
            else
                out.append(char(c.unicode()));
            ++i;
            continue;
        }
        // A run of non-ASCII characters, encoded at once so that surrogate pairs stay whole.
        qsizetype end = i;
        // A run stops at the next ASCII character. Each run is encoded in one call and every one
        // of its bytes is escaped.
        while (end < address.size() && address.at(end).unicode() >= 0x80)
            ++end;
        for (const char b : EncodeGb18030(address.mid(i, end - i)))
            escape(static_cast<unsigned char>(b));
        i = end;
    }
    return out;
}

HttpClient::ContentRange HttpClient::ParseContentRange(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    // Only the "bytes" unit is understood; anything else yields an empty range.
    if (text.size() < 6 || qstrnicmp(text.constData(), "bytes ", 6) != 0)
        return {};
    const QByteArray rest = text.mid(6).trimmed();
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {};
    // Digits only: toLongLong would also take signs and blanks.
    const auto number = [](const QByteArray &digits, qint64 *out) {
        // At most 18 digits, so toLongLong cannot overflow a qint64.
        if (digits.isEmpty() || digits.size() > 18)
            return false;
        for (const char c : digits)
            if (c < '0' || c > '9')
                return false;
        *out = digits.toLongLong();
        return true;
    };
    ContentRange range;
    const QByteArray span = rest.left(slash).trimmed();
    const QByteArray total = rest.mid(slash + 1).trimmed();
    if (total != "*" && !number(total, &range.total))
        return {};
    if (span == "*")
        return range.total >= 0 ? range : ContentRange{};
    const qsizetype dash = span.indexOf('-');
    // "bytes 0-99/200" gives first 0, last 99 and total 200. "bytes 100-50/200" and "bytes
    // 0-200/200" are rejected.
    if (dash < 0 || !number(span.left(dash), &range.first) || !number(span.mid(dash + 1), &range.last) ||
        range.last < range.first || (range.total >= 0 && range.last >= range.total))
        return {};
    return range;
}

void HttpClient::abort()
{
    m_abort.store(true);
    // The wakeup ends a curl_multi_poll in progress, so perform's loop sees the flag at once
    // instead of after its wait.
    curl_multi_wakeup(d->multi);
}

HttpClient::Result HttpClient::perform(const Request &request, const Handlers &handlers)
{
    Result result;
    CURL *easy = d->easy;
    // Clears every option left by the previous request while keeping the handle's open connections
    // and caches.
    curl_easy_reset(easy);
    d->handlers = &handlers;
    d->result = &result;
    d->headerStatus = 0;
    d->bodyStarted = false;
    d->stoppedByHandler = false;
    d->connectedReported = false;
    d->range = {};
    d->host = QUrl::fromEncoded(request.url).host();

    curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(easy, CURLOPT_SHARE, SharedNames::handle());
    // Both the first address and any redirect target are limited to http and https.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(request.maxRedirects));
    // Timeouts must not rely on signals in a program running several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_USERAGENT,
                     request.userAgent.isEmpty() ? "Mozilla/4.0 (compatible; Sorvane)"
                                                 : request.userAgent.constData());
    // With no Accept-Encoding and no decoding, the body reaches the handlers as the server sent
    // it.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // Zero or less leaves the overall deadline off. The low-speed check likewise needs both values
    // above zero.
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    if (request.lowSpeedBytesPerSecond > 0 && request.lowSpeedSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytesPerSecond);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(request.lowSpeedSeconds));
    }
    if (request.head)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (request.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postBody.size()));
        // libcurl reads the body straight from postBody's buffer, so request must stay unchanged
        // until perform returns.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.postBody.constData());
    }
    struct curl_slist *headerLines = nullptr;
    for (const QByteArray &line : request.headers)
        headerLines = curl_slist_append(headerLines, line.constData());
    // The header list is freed when perform returns, after the transfer that uses it has ended.
    const std::unique_ptr<struct curl_slist, decltype(&curl_slist_free_all)> headerList(headerLines,
                                                                                        &curl_slist_free_all);
    if (headerLines)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerLines);
    if (request.rangeStart > 0) {
        // An open range from rangeStart on: 1000 asks for "1000-".
        const QByteArray range = QByteArray::number(request.rangeStart) + '-';
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, d);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, d);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, d);

    if (handlers.phase)
        handlers.phase(Phase::Resolving, d->host);

    // The idle timer starts here, so resolving and connecting also count toward readTimeoutMs.
    d->lastData = Clock::now();
    curl_multi_add_handle(d->multi, easy);
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(d->multi, &running);
        if (mc != CURLM_OK) {
            result.error = QString::fromUtf8(curl_multi_strerror(mc));
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Drains every queued message. The multi handle holds only this transfer, so a DONE
        // message carries its end and its result code.
        while (CURLMsg *msg = curl_multi_info_read(d->multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (m_abort.load()) {
            result.aborted = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - d->lastData);
        // Idle time runs from the last header or body data, not from the start.
        if (request.readTimeoutMs > 0 && idle.count() >= request.readTimeoutMs) {
            result.timedOut = true;
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        int wait = 1000;
        if (request.readTimeoutMs > 0)
            wait = int(std::clamp<long long>(request.readTimeoutMs - idle.count(), 1, 1000));
        if (handlers.tick)
            wait = std::min(wait, kTickIntervalMs);
        curl_multi_poll(d->multi, nullptr, 0, wait, nullptr);
        if (handlers.tick)
            handlers.tick();
    }
    // Reached on every path out of the loop, so the next perform can add the handle again.
    curl_multi_remove_handle(d->multi, easy);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    // When a body began, beginBody has already recorded its length.
    if (request.head || !d->bodyStarted) {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        result.contentLength = length;
    }
    // An answer without a body (empty file, HEAD) still begins and ends its body.
    if (code == CURLE_OK && !request.head && !d->bodyStarted && status >= 200 && status < 300) {
        // Here a refusal from bodyBegins turns a success into a write error.
        if (!d->beginBody())
            code = CURLE_WRITE_ERROR;
    }
    // Any status outside 2xx fails, including a redirect that was not followed.
    result.ok = code == CURLE_OK && status >= 200 && status < 300;
    if (!result.ok && result.error.isEmpty()) {
        // The first reason that applies is kept: a multi-handle error set in the loop, then abort,
        // idle timeout, the libcurl code, and last the status.
        if (result.aborted)
            result.error = QStringLiteral("aborted");
        else if (result.timedOut)
            result.error = QStringLiteral("no data within %1 ms").arg(request.readTimeoutMs);
        else if (code != CURLE_OK)
            result.error = QString::fromUtf8(curl_easy_strerror(code));
        else
            result.error = QStringLiteral("HTTP status %1").arg(status);
    }
    // Disconnected is reported whatever the outcome.
    if (handlers.phase)
        handlers.phase(Phase::Disconnected, d->host);
    // Both pointers refer to objects of this call and its caller, so they are cleared before those
    // end.
    d->handlers = nullptr;
    d->result = nullptr;
    return result;
}

} // namespace sorvane
