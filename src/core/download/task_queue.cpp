#include "core/download/task_queue.h"

#include "core/download/download_worker.h"
#include "core/download/task_list.h"
#include "core/download/worker_slots.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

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
    const QPointer<DownFile> guard(worker);
    const int index = slotOf(worker);

    // The worker's last updates and its end report arrive as events: let them run, so the
    // row shows "用户终止" and the slot its result before the caller looks at either.
    bool ended = false;
    QEventLoop loop;
    const auto quit = [&ended, &loop] {
        ended = true;
        loop.quit();
    };
    connect(worker, &DownFile::Terminated, &loop, quit);
    connect(worker, &QObject::destroyed, &loop, quit);
    QTimer::singleShot(kStopWaitMs, &loop, &QEventLoop::quit);
    worker->Stop();
    loop.exec();
    if (!ended)
        qCWarning(lcDownload) << "worker for" << worker->Address << "did not end" << kStopWaitMs
                              << "ms after its stop; its slot is freed anyway";

    // Other events ran meanwhile: the slot may have been cut off the table, or reused for
    // a new worker once the end report freed it.
    const int now = guard ? slotOf(guard) : index;
    if (m_slots.valid(now) && m_slots[now].Worker == guard) {
        m_slots[now].InUse = false;
        m_slots[now].Running = 0;
    }
    if (!deleteAlso)
        return;
    const int row = m_list.positionOf(id);
    if (row >= 0) {
        deleteSaveFile(row);
        m_list.removeAt(row);
    }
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
    // Bounded by the count at the start: a running row whose worker is gone stays put, and
    // must not hold the loop.
    const int n = m_list.count();
    int position = 0;
    for (int i = 0; i < n && position < m_list.count(); ++i) {
        if (qualifies(position, mode))
            RemoveTask(position);
        else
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
    if (position >= 0) {
        if (result == kDownFinished)
            Q_EMIT taskFinished(id, m_list.rowAt(position).caption,
                                TrimText(m_list.subItem(position, kSubSaveFile)));
        else if (result == kDownFailed)
            m_list.setSubItem(position, kSubRetryPending, QStringLiteral("1"));
    }
    Q_EMIT taskEnded(id, result);
}

void TaskQueue::deleteSaveFile(int position)
{
    const QString path = TrimText(m_list.subItem(position, kSubSaveFile));
    QFile file(path);
    if (file.exists() && !file.remove())
        qCWarning(lcDownload) << "cannot delete" << path << file.errorString();
}

} // namespace sorvane
