#pragma once

#include "core/download/task_row.h"
#include "core/net/http_client.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace sorvane {

class TaskList;

// Result codes of a download run, and what the end of the run writes into its row.
enum DownResultCode : int {
    kDownFinished = 0,     // "完成", state "3"
    kDownCannotCreate = 1, // "无法建立文件", state "6"
    kDownFailed = 2,       // "下载出错", state "5"
    kDownStopped = 3,      // "用户终止", state "2"
};

// Downloads the save file of one task row on a thread of its own: a HEAD request for the
// size, then a GET of the whole resource, or of its rest when an existing file is
// continued. It never touches the row itself: every change is posted to the
// user-interface thread as an update naming the row by its id, applied there in the
// order made and before the end report, and dropped if the row was deleted meanwhile.
// Progress is posted at most a few times a second. Stop() sets Stopping and aborts the
// transfer at once. The worker deletes itself after its end report (Terminated).
class DownFile : public QThread
{
    Q_OBJECT
public:
    // Created on the user-interface thread for the row at position; sets its state to
    // "1" at once and starts.
    DownFile(TaskList &list, int position, const QString &saveFile, bool resume, QObject *owner = nullptr);
    ~DownFile() override;

    void Stop();
    bool isStopping() const { return Stopping.load(); }

    const TaskId Row;
    const QString Address;
    const QString SaveFile;
    const bool Resume;
    std::atomic<bool> Stopping{false};
    // Valid once Terminated has been emitted.
    int DownResult = kDownFailed;

    // Tuning for tests and tools: the two read time-outs in milliseconds.
    static inline int HeadTimeoutMs = 5000;
    static inline int GetTimeoutMs = 60000;
    static constexpr int kProgressIntervalMs = 200;

    // Sub-item 2 for done bytes of total: rounded to the nearest percent, halves to even;
    // empty while the total is unknown (0 or -1).
    static QString PercentText(qint64 done, qint64 total);
    // Status text for a client status line ("Resolving hostname x.", "Connecting to x.").
    static std::optional<QString> StatusForClientText(const QString &text);

Q_SIGNALS:
    // On the user-interface thread, after every update of the row has been applied.
    void Terminated(sorvane::DownFile *worker);

protected:
    void run() override;

private:
    int DownloadToFile();
    using Changes = QList<std::pair<int, QString>>;
    void post(int index, const QString &text) { post(Changes{{index, text}}); }
    void post(const Changes &changes);
    void postProgress(bool force);
    void applyUpdate(const Changes &changes);
    void onFinished();

    TaskList &m_list;
    HttpClient Client;
    qint64 TotalSize = -1;
    qint64 StartSize = 0;
    qint64 m_received = 0;
    qint64 m_writeOffset = 0; // where the body's first byte goes
    QElapsedTimer m_sincePost;
    bool m_progressPending = false;
};

// Checks in the background whether an address answers as a downloadable file.
class TCheckUrl : public QThread
{
    Q_OBJECT
public:
    explicit TCheckUrl(const QString &address, QObject *owner = nullptr);
    ~TCheckUrl() override;

    void Cancel();

    const QString Address; // untrimmed; the probe trims it
    bool Valid = false;    // read it in Terminated
    static inline int TimeoutMs = 1000;

Q_SIGNALS:
    void Terminated(sorvane::TCheckUrl *worker);

protected:
    void run() override;

private:
    HttpClient Client;
};

// HEAD with redirects followed: the announced length when the final answer is 200 and
// announces one, else -1. Never fails otherwise.
qint64 ProbeAddress(HttpClient &client, const QString &address, int timeoutMs);

} // namespace sorvane
