#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace sorvane {

// One HTTP transfer at a time on the calling thread, over libcurl. Only http and https
// are spoken, also after a redirect, so an address taken from a web page can never make
// the program read a local file or talk another protocol. A transfer fails when no data
// arrives for the read time-out, and abort() (from any thread) ends it at once.
class HttpClient
{
public:
    struct Request
    {
        QByteArray url;
        bool head = false;
        qint64 rangeStart = 0; // above 0: ask for the bytes from here to the end
        bool followRedirects = true;
        int maxRedirects = 10;
        int readTimeoutMs = 60000; // no data for this long fails the transfer
        int connectTimeoutMs = 30000;
        int totalTimeoutMs = 0; // above 0: the whole transfer, redirects included, ends by then
        // With both above 0: a transfer slower than this many bytes a second for this many
        // seconds fails, so a trickle that keeps the read time-out at bay still ends.
        long lowSpeedBytesPerSecond = 0;
        int lowSpeedSeconds = 0;
        // With post set, the request is a POST carrying postBody.
        bool post = false;
        QByteArray postBody;
        QByteArray userAgent;      // empty: the program's own
        QList<QByteArray> headers; // whole header lines ("Name: value")
    };

    // The final answer's Content-Range ("bytes A-B/T" or "bytes */T"); -1 where unknown.
    struct ContentRange
    {
        qint64 first = -1;
        qint64 last = -1;
        qint64 total = -1;
    };

    enum class Phase { Resolving, Connecting, Connected, Disconnected };

    struct Handlers
    {
        // Progress of the connection, for status texts.
        std::function<void(Phase, const QString &host)> phase;
        // The final answer's headers are in: its status, announced length (-1 when none)
        // and range. Returning false ends the transfer as failed.
        std::function<bool(long status, qint64 contentLength, const ContentRange &range)> bodyBegins;
        // Bytes of the final answer's body as they arrive; false ends the transfer.
        std::function<bool(const char *data, size_t size)> body;
        // On the transfer's thread about every kTickIntervalMs while it runs, also when no
        // data comes, so work held back for a later callback is not held back for long.
        std::function<void()> tick;
    };

    static constexpr int kTickIntervalMs = 100;

    struct Result
    {
        bool ok = false; // transfer complete and the final status is 2xx
        long status = 0; // status of the last answer, 0 when none came
        qint64 contentLength = -1;
        ContentRange contentRange;
        bool aborted = false; // ended by abort()
        bool timedOut = false;
        QString error;
    };

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    Result perform(const Request &request, const Handlers &handlers = {});

    // An address as the user or a page wrote it, in the form a request carries: blanks,
    // control characters and characters outside ASCII escaped, the latter from their
    // GB18030 bytes; nothing else rewritten.
    static QByteArray EncodedUrl(const QString &address);

    // The value of a Content-Range header; all -1 when it is not a byte range.
    static ContentRange ParseContentRange(const QByteArray &value);

    // Thread-safe: ends the running transfer (or the next one) at once.
    void abort();
    bool abortRequested() const { return m_abort.load(); }

private:
    struct Impl;
    Impl *d;
    std::atomic<bool> m_abort{false};
};

} // namespace sorvane
