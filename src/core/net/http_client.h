#pragma once

#include <QByteArray>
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
    };

    enum class Phase { Resolving, Connecting, Connected, Disconnected };

    struct Handlers
    {
        // Progress of the connection, for status texts.
        std::function<void(Phase, const QString &host)> phase;
        // The final answer's headers are in: its status and announced length (-1 when
        // none). Returning false ends the transfer as failed.
        std::function<bool(long status, qint64 contentLength)> bodyBegins;
        // Bytes of the final answer's body as they arrive; false ends the transfer.
        std::function<bool(const char *data, size_t size)> body;
    };

    struct Result
    {
        bool ok = false; // transfer complete and the final status is 2xx
        long status = 0; // status of the last answer, 0 when none came
        qint64 contentLength = -1;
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

    // Thread-safe: ends the running transfer (or the next one) at once.
    void abort();
    bool abortRequested() const { return m_abort.load(); }

private:
    struct Impl;
    Impl *d;
    std::atomic<bool> m_abort{false};
};

} // namespace sorvane
