#include "core/download/task_queue.h"

#include "core/download/download_worker.h"
#include "core/download/task_list.h"
#include "core/download/worker_slots.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvane {

namespace {

enum SongExistsPolicy : int { kContinueExisting = 0, kAskOverwrite = 1, kCancelStart = 2 };

const QString kSongExists = QStringLiteral("歌曲已经存在.");

} // namespace

TaskQueue::TaskQueue(TaskList &list, WorkerSlots &slots, TaskPrompts &prompts, QObject *parent)
    : QObject(parent), m_list(list), m_slots(slots), m_prompts(prompts)
{}

bool TaskQueue::StartTask(int position, bool resume)
{
    if (position < 0 || position >= m_list.count())
        return false;
    const TaskId id = m_list.rowAt(position).id;
    // Asked before any question: overwriting the file a worker is writing makes no sense.
    if (workerFor(id))
        return false;
    const QString path = TrimText(m_list.subItem(position, kSubSaveFile));
    bool continueFile = true;
    if (!resume && QFileInfo(path).isFile()) {
        switch (m_prompts.songExistsPolicy()) {
        case kAskOverwrite:
            if (!m_prompts.askOverwriteSong())
                return false;
            continueFile = false;
            break;
        case kCancelStart:
            m_prompts.showMessage(kSongExists);
            return false;
        default:
            break;
        }
        // The question is a modal dialog in the window: while it was open the row may have
        // gone or been started by other means.
        position = m_list.positionOf(id);
        if (position < 0 || workerFor(id))
            return false;
    }
    return launch(position, path, continueFile);
}

bool TaskQueue::RestartTask(int position, const QString &downloadFolder)
{
    if (position < 0 || position >= m_list.count())
        return false;
    const TaskRow &row = m_list.rowAt(position);
    if (workerFor(row.id))
        return false;
    return launch(position, downloadFolder + TrimText(row.caption), false);
}

bool TaskQueue::launch(int position, const QString &saveFile, bool resume)
{
    const int index = m_slots.AllocWorkerSlot(m_list.count());
    auto *worker = new DownFile(m_list, position, saveFile, resume, this);
    WriteSlotIndex(index, m_list, position);
    WorkerSlot &slot = m_slots[index];
    slot.Worker = worker;
    slot.InUse = true;
    slot.Running = 1;
    slot.LastResult = -1;
    connect(worker, &DownFile::Terminated, this, &TaskQueue::OnDownTerminate);
    return true;
}

void TaskQueue::StopTask(int position, bool deleteAlso)
{
    if (position < 0 || position >= m_list.count())
        return;
    const TaskId id = m_list.rowAt(position).id;
    DownFile *worker = workerFor(id);
    if (!worker)
        return;
    if (deleteAlso)
        m_removeWhenEnded.insert(id);
    worker->Stop();
}

void TaskQueue::RemoveTask(int position)
{
    if (position < 0 || position >= m_list.count())
        return;
    const QString code = m_list.subItem(position, kSubState);
    if (code == state::kRunning) {
        StopTask(position, true);
        return;
    }
    // The task list file stores every row as stopped, a finished one too; its status still
    // tells, and a finished song must survive its row.
    const bool finished = code == state::kFinished ||
                          (code == state::kStopped && m_list.subItem(position, kSubStatus) == status::kDone);
    if (!finished)
        deleteSaveFile(position);
    m_list.removeAt(position);
}

bool TaskQueue::qualifies(int position, int mode) const
{
    const QString code = m_list.subItem(position, kSubState);
    switch (mode) {
    case 1:
        return m_list.isSelected(position);
    case 2:
        return code == state::kGivenUp || code == state::kFailed || code == state::kCannotCreate ||
               code == state::kStopped;
    case 3:
        return code == state::kFinished;
    default:
        return false;
    }
}

void TaskQueue::RemoveTasks(int mode)
{
    // Bounded by the count at the start. A running row stays until its worker has ended,
    // and a running row without a worker stays put: the sweep passes over both.
    const int n = m_list.count();
    int position = 0;
    for (int i = 0; i < n && position < m_list.count(); ++i) {
        if (!qualifies(position, mode)) {
            ++position;
            continue;
        }
        const int before = m_list.count();
        RemoveTask(position);
        if (m_list.count() == before)
            ++position;
    }
}

DownFile *TaskQueue::workerFor(TaskId id) const
{
    for (int i = 0; i < m_slots.size(); ++i) {
        const WorkerSlot &slot = m_slots[i];
        if (slot.InUse && slot.Worker && slot.Worker->Row == id)
            return slot.Worker.data();
    }
    return nullptr;
}

int TaskQueue::slotOf(const DownFile *worker) const
{
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].Worker == worker)
            return i;
    }
    return -1;
}

void TaskQueue::OnDownTerminate(DownFile *worker)
{
    const TaskId id = worker->Row;
    const int result = worker->DownResult;
    const int position = m_list.positionOf(id);
    int index = slotOf(worker);
    if (index < 0 && position >= 0) {
        // Its slot was dropped when the table was cut back; the row's own index is all that
        // is left, and it must not free a slot another worker holds now.
        const int named = ReadSlotIndex(m_list, position);
        if (m_slots.valid(named) && m_slots[named].Worker.isNull())
            index = named;
    }
    if (index >= 0) {
        WorkerSlot &slot = m_slots[index];
        slot.LastResult = result;
        slot.InUse = false;
        slot.Running = 0;
    }
    const bool removeNow = m_removeWhenEnded.remove(id);
    if (position >= 0) {
        if (result == kDownFinished) {
            // Copies: a receiver may remove the row, and the texts must outlive it.
            const QString title = m_list.rowAt(position).caption;
            const QString path = TrimText(m_list.subItem(position, kSubSaveFile));
            Q_EMIT taskFinished(id, title, path);
        } else if (result == kDownFailed && !removeNow)
            m_list.setSubItem(position, kSubRetryPending, QStringLiteral("1"));
    }
    // A removal stopped the worker: the row and its file go now, unless the finished
    // download already took its row away.
    if (removeNow) {
        const int row = m_list.positionOf(id);
        if (row >= 0) {
            deleteSaveFile(row);
            m_list.removeAt(row);
        }
    }
    Q_EMIT taskEnded(id, result);
}

TaskQueue::Added TaskQueue::AddTask(const QString &address, const QString &fileName,
                                    const QString &downloadFolder)
{
    const QString save = downloadFolder + fileName;
    const QString trimmedSave = TrimText(save);
    for (int i = 0; i < m_list.count(); ++i) {
        if (TrimText(m_list.subItem(i, kSubSaveFile)) == trimmedSave)
            return Added{false, i};
    }
    TaskRow row;
    row.caption = fileName;
    row.stateIcon = kIconReady;
    row.sub[kSubAddress] = address;
    row.sub[kSubSaveFile] = save;
    for (int s = kSubSlot; s <= kSubState; ++s)
        row.sub[size_t(s)] = QStringLiteral("0");
    m_list.append(std::move(row));
    if (!QDir().mkpath(downloadFolder))
        qCWarning(lcDownload) << "cannot create the download folder" << downloadFolder;
    return Added{true, -1};
}

void TaskQueue::TimerRedownTimer()
{
    // Positions stay put during a tick: a retry only starts a worker, it removes no row.
    for (int position = 0; position < m_list.count(); ++position) {
        m_list.setStateIcon(position, StateIconFor(m_list.subItem(position, kSubState)));
        if (TrimText(m_list.subItem(position, kSubRetryPending)) == QLatin1String("1"))
            retryTick(position);
    }
}

void TaskQueue::retryTick(int position)
{
    bool triesOk = false, waitedOk = false;
    int tries = TrimText(m_list.subItem(position, kSubRetries)).toInt(&triesOk);
    int waited = TrimText(m_list.subItem(position, kSubWaited)).toInt(&waitedOk);
    // Counters that are no numbers leave the row as it is, tick after tick.
    if (!triesOk || !waitedOk)
        return;
    if (tries > RedownLimit) {
        m_list.setSubItems(position, {{kSubRetryPending, QStringLiteral("0")},
                                      {kSubStatus, status::kGivenUpText},
                                      {kSubState, state::kGivenUp}});
        return;
    }
    if (waited < kRetryWaitTicks) {
        ++waited;
        m_list.setSubItems(position, {{kSubWaited, QString::number(waited)},
                                      {kSubStatus, QString::number(waited) + QStringLiteral(" 秒后重试")}});
        return;
    }
    ++tries;
    m_list.setSubItems(
        position, {{kSubRetries, QString::number(tries)},
                   {kSubWaited, QStringLiteral("0")},
                   {kSubRetryPending, QStringLiteral("0")},
                   {kSubStatus, QStringLiteral("第 ") + QString::number(tries) + QStringLiteral(" 次重试")}});
    StartTask(position, true);
}

void TaskQueue::deleteSaveFile(int position)
{
    const QString path = TrimText(m_list.subItem(position, kSubSaveFile));
    // Removed first and looked at only when that failed: a sweep over many rows pays one
    // call per file. Only a file goes, never a folder the text might name.
    QFile file(path);
    if (file.remove() || !file.exists())
        return;
    if (QFileInfo(path).isFile())
        qCWarning(lcDownload) << "cannot delete" << path << file.errorString();
}

} // namespace sorvane
