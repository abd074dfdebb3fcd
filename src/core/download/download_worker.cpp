#include "core/download/download_worker.h"

#include "core/download/task_list.h"
#include "core/util/atomic_file.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QFile>

#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace sorvane {

// ---------------------------------------------------------------- DownFile

DownFile::DownFile(TaskList &list, int position, const QString &saveFile, bool resume, QObject *owner)
    : QThread(owner), Row(list.rowAt(position).id), Address(TrimText(list.subItem(position, kSubAddress))),
      SaveFile(saveFile), Resume(resume), m_list(list)
{
    list.setSubItem(position, kSubState, state::kRunning);
    // finished is emitted from the worker's thread; queued to this (the window's) thread
    // it arrives after every update the worker posted.
    connect(this, &QThread::finished, this, &DownFile::onFinished, Qt::QueuedConnection);
    start();
}

DownFile::~DownFile()
{
    Stop();
    wait();
}

void DownFile::Stop()
{
    Stopping.store(true);
    Client.abort();
}

QString DownFile::PercentText(qint64 done, qint64 total)
{
    if (total <= 0)
        return QString();
    // Exact in 128 bits for every size the fields can hold.
    const __int128 product = static_cast<__int128>(done) * 100;
    __int128 quotient = product / total;
    const __int128 twiceRest = (product % total) * 2;
    if (twiceRest > total || (twiceRest == total && (quotient % 2) != 0))
        ++quotient;
    return QString::number(static_cast<qint64>(quotient)) + QStringLiteral(" %");
}

std::optional<QString> DownFile::StatusForClientText(const QString &text)
{
    std::optional<QString> result;
    if (text.contains(QLatin1String("hostname")))
        result = status::kResolving;
    if (text.contains(QLatin1String("to")))
        result = status::kConnecting;
    return result;
}

void DownFile::post(const Changes &changes)
{
    QMetaObject::invokeMethod(
        this, [this, changes] { applyUpdate(changes); }, Qt::QueuedConnection);
}

void DownFile::applyUpdate(const Changes &changes)
{
    const int position = m_list.positionOf(Row);
    if (position >= 0)
        m_list.setSubItems(position, changes);
}

void DownFile::postProgress(bool force)
{
    if (!force && m_sincePost.isValid() && m_sincePost.elapsed() < kProgressIntervalMs) {
        m_progressPending = true;
        return;
    }
    m_sincePost.start();
    m_progressPending = false;
    // The first byte of a continued transfer rewrites the file's last byte, so what is done
    // is where the writing stands, never less than the part that was kept.
    const qint64 done = qMax(StartSize, m_writeOffset + m_received);
    post({{kSubStatus, status::kTransferring},
          {kSubDone, QString::number(done)},
          {kSubPercent, PercentText(done, TotalSize)}});
}

void DownFile::run()
{
    DownResult = DownloadToFile();
    // A stop ends the task as stopped by the user in whatever phase it came, also before
    // the first answer: a "failed" task would be started again by the retry timer.
    if (Stopping.load() && DownResult != kDownFinished)
        DownResult = kDownStopped;
    struct Outcome
    {
        QString status;
        QString state;
    };
    static const Outcome kOutcomes[] = {{status::kDone, state::kFinished},
                                        {status::kCannotCreate, state::kCannotCreate},
                                        {status::kError, state::kFailed},
                                        {status::kUserStopped, state::kStopped}};
    const Outcome &o = kOutcomes[DownResult];
    post({{kSubStatus, o.status}, {kSubState, o.state}});
}

int DownFile::DownloadToFile()
{
    const QByteArray url = HttpClient::EncodedUrl(Address);
    HttpClient::Handlers phases;
    phases.phase = [this](HttpClient::Phase phase, const QString &host) {
        switch (phase) {
        case HttpClient::Phase::Resolving:
        case HttpClient::Phase::Connecting:
        case HttpClient::Phase::Connected: {
            const QString text =
                phase == HttpClient::Phase::Resolving    ? QStringLiteral("Resolving hostname %1.").arg(host)
                : phase == HttpClient::Phase::Connecting ? QStringLiteral("Connecting to %1.").arg(host)
                                                         : QStringLiteral("Connected.");
            if (const auto s = StatusForClientText(text))
                post(kSubStatus, *s);
            break;
        }
        case HttpClient::Phase::Disconnected:
            post(kSubStatus, status::kDone);
            break;
        }
    };

    // 1. The size, from a HEAD request.
    HttpClient::Request head;
    head.url = url;
    head.head = true;
    head.readTimeoutMs = HeadTimeoutMs;
    head.connectTimeoutMs = HeadTimeoutMs;
    const HttpClient::Result headResult = Client.perform(head, phases);
    if (!headResult.ok) {
        if (!Stopping.load())
            qCWarning(lcDownload).noquote()
                << "HEAD" << Address << "failed - status" << headResult.status << "-" << headResult.error;
        return kDownFailed;
    }
    TotalSize = headResult.contentLength;

    // 2. The save file, for this worker alone.
    if (IsReadOnlyFile(SaveFile)) {
        qCWarning(lcDownload).noquote() << "cannot write" << SaveFile << "- the file is read-only";
        return kDownCannotCreate;
    }
    QFile file(SaveFile);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qCWarning(lcDownload).noquote() << "cannot open" << SaveFile << "-" << file.errorString();
        return kDownCannotCreate;
    }
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) {
        // Usually another worker downloading to the same file.
        qCWarning(lcDownload).noquote()
            << "cannot lock" << SaveFile << "-" << QString::fromLocal8Bit(std::strerror(errno));
        return kDownCannotCreate;
    }

    // 3. Continue from the last byte of the existing file, or start over.
    HttpClient::Request get;
    get.url = url;
    get.readTimeoutMs = GetTimeoutMs;
    get.connectTimeoutMs = GetTimeoutMs;
    const qint64 existing = file.size();
    if (Resume && existing > 0) {
        StartSize = existing;
        get.rangeStart = existing - 1;
        m_writeOffset = existing - 1;
        file.seek(existing - 1);
    } else {
        get.rangeStart = 0;
        file.resize(0);
    }

    // 4. The body.
    bool writeFailed = false;
    QString writeError; // taken when it happens: later calls on the file clear it
    HttpClient::Handlers handlers = phases;
    bool rangeRefused = false;
    handlers.bodyBegins = [this, &file, &get, &writeFailed, &writeError,
                           &rangeRefused](long status, qint64 length, const HttpClient::ContentRange &range) {
        const bool partial = status == 206;
        if (partial && range.first != get.rangeStart && range.first != 0) {
            // Written at the offset asked for, these bytes would land in the wrong place;
            // the kept part stays as it is.
            qCWarning(lcDownload).noquote() << "GET" << Address << "- asked from byte" << get.rangeStart
                                            << "but the answer starts at" << range.first;
            rangeRefused = true;
            return false;
        }
        // The size the file must reach is what this answer announces, else what HEAD did.
        if (partial && range.total >= 0)
            TotalSize = range.total;
        else if (!partial && length >= 0)
            TotalSize = length;
        if (get.rangeStart > 0 && (!partial || range.first == 0)) {
            // The server ignored the range and sends the whole resource: write it from
            // the start, never behind the kept part.
            StartSize = 0;
            m_writeOffset = 0;
            if (!file.seek(0) || !file.resize(0)) {
                writeFailed = true;
                writeError = file.errorString();
                return false;
            }
        }
        post({{kSubTotalSize, QString::number(TotalSize)},
              {kSubDone, QString::number(StartSize)},
              {kSubPercent, PercentText(0, TotalSize)},
              {kSubStatus, status::kTransferring}});
        m_sincePost.start();
        return true;
    };
    handlers.body = [this, &file, &writeFailed, &writeError](const char *data, size_t size) {
        if (file.write(data, qint64(size)) != qint64(size)) {
            writeFailed = true;
            writeError = file.errorString();
            return false;
        }
        m_received += qint64(size);
        postProgress(false);
        return true;
    };
    // Without it an update held back would wait for the next data, which a stall delays
    // up to the read time-out.
    handlers.tick = [this] {
        if (m_progressPending)
            postProgress(false);
    };
    const HttpClient::Result result = Client.perform(get, handlers);
    if (m_progressPending || result.ok)
        postProgress(true);
    const qint64 finalSize = file.size();
    // 5. Close (and unlock) the file.
    file.close();

    // 6. The outcome.
    if (!result.ok || writeFailed) {
        if (Stopping.load())
            return kDownStopped;
        if (rangeRefused)
            return kDownFailed;
        if (writeFailed)
            qCWarning(lcDownload).noquote() << "cannot write" << SaveFile << "-" << writeError;
        else
            qCWarning(lcDownload).noquote()
                << "GET" << Address << "failed - status" << result.status << "-" << result.error;
        return kDownFailed;
    }
    if (TotalSize >= 0 && finalSize != TotalSize) {
        qCWarning(lcDownload).noquote()
            << "GET" << Address << "ended with" << finalSize << "bytes of" << TotalSize;
        return kDownFailed;
    }
    return kDownFinished;
}

void DownFile::onFinished()
{
    Q_EMIT Terminated(this);
    deleteLater();
}

// ---------------------------------------------------------------- TCheckUrl

TCheckUrl::TCheckUrl(const QString &address, QObject *owner) : QThread(owner), Address(address)
{
    connect(
        this, &QThread::finished, this,
        [this] {
            Q_EMIT Terminated(this);
            deleteLater();
        },
        Qt::QueuedConnection);
    start();
}

TCheckUrl::~TCheckUrl()
{
    Cancel();
    wait();
}

void TCheckUrl::Cancel()
{
    Client.abort();
}

void TCheckUrl::run()
{
    Valid = ProbeAddress(Client, Address, TimeoutMs) != -1;
}

qint64 ProbeAddress(HttpClient &client, const QString &address, int timeoutMs)
{
    HttpClient::Request head;
    head.url = HttpClient::EncodedUrl(TrimText(address));
    head.head = true;
    head.followRedirects = true;
    head.readTimeoutMs = timeoutMs;
    head.connectTimeoutMs = timeoutMs;
    const HttpClient::Result r = client.perform(head);
    if (r.status != 200 || !r.ok)
        return -1;
    return r.contentLength;
}

} // namespace sorvane
