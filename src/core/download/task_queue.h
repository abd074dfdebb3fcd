#pragma once

#include "core/download/task_row.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace sorvane {

class DownFile;
class TaskList;
class WorkerSlots;

// What starting a task must ask the user or the settings; the window answers, or a test.
class TaskPrompts
{
public:
    virtual ~TaskPrompts() = default;
    // The Song_Fexsit setting: 0 continue the existing file, 1 ask, 2 cancel.
    virtual int songExistsPolicy() = 0;
    // "歌曲已经存在,是否覆盖现在文件?"; true for Yes.
    virtual bool askOverwriteSong() = 0;
    virtual void showMessage(const QString &text) = 0;
};

// Starts, stops, restarts and removes the download tasks of a task list. A task is only
// its row; the queue ties a running row to its worker through the worker slots and finds
// that worker by the row's stable id, never by the slot index the row names, which goes
// stale once the row stops (and means nothing in a row read back from the task list file).
// Positions are taken as they are when an operation is called; anything that lets events
// run (a stop waits for its worker) looks the row up again by its id afterwards.
class TaskQueue : public QObject
{
    Q_OBJECT
public:
    // The list, the slots and the prompts must outlive the queue.
    TaskQueue(TaskList &list, WorkerSlots &slots, TaskPrompts &prompts, QObject *parent = nullptr);

    // A new row for the address, saved as fileName directly inside downloadFolder (which
    // ends with a separator, and is created). No row when a row already saves to the same
    // file: then duplicate is that row's position.
    struct Added
    {
        bool added = false;
        int duplicate = -1;
    };
    Added AddTask(const QString &address, const QString &fileName, const QString &downloadFolder);

    // Starts the row's download to its save file, continuing an existing file when resume
    // is true or the song-exists setting says so. False when nothing was started: the
    // user declined, the setting cancels, or the row already has a worker.
    bool StartTask(int position, bool resume);
    // Stops the row's worker at once and returns; the row shows how it ended when the
    // worker's end report arrives, and with deleteAlso its save file and the row go then.
    // Nothing waits inside: no other command can run in the middle of this one. Nothing at
    // all happens when the row has no worker.
    void StopTask(int position, bool deleteAlso);
    // Downloads the row again from the beginning, without a question, to downloadFolder
    // (ending with a separator) followed by the caption; the row's save file text stays.
    // False when the row already has a worker.
    bool RestartTask(int position, const QString &downloadFolder);
    // Removes the row by its state: a running row is stopped and its file deleted, a
    // finished row keeps its file, any other row loses its (partial) file.
    void RemoveTask(int position);
    // Removes every row that qualifies: mode 1 the selected rows, mode 2 the stopped and
    // failed ones, mode 3 the finished ones.
    void RemoveTasks(int mode);

    // The running worker of the row, or nullptr.
    DownFile *workerFor(TaskId id) const;

    // One tick of the retry timer, once a second: every row's state icon from its state,
    // and for a failed row waiting for its retry the countdown "N 秒后重试", then the
    // retry itself with its file continued, or giving up after RedownLimit retries.
    void TimerRedownTimer();
    static constexpr int RedownLimit = 10;
    static constexpr int kRetryWaitTicks = 5;

Q_SIGNALS:
    // A download ended complete; the window removes the row or plays the file as its
    // settings say.
    void taskFinished(sorvane::TaskId id, const QString &title, const QString &path);
    // Every end of a worker, with its result code (DownResultCode).
    void taskEnded(sorvane::TaskId id, int result);

public Q_SLOTS:
    void OnDownTerminate(sorvane::DownFile *worker);

private:
    bool launch(int position, const QString &saveFile, bool resume);
    int slotOf(const DownFile *worker) const;
    void deleteSaveFile(int position);
    bool qualifies(int position, int mode) const;

    void retryTick(int position);

    TaskList &m_list;
    WorkerSlots &m_slots;
    TaskPrompts &m_prompts;
    QSet<TaskId> m_removeWhenEnded; // rows a removal stopped, to go with their worker's end
};

} // namespace sorvane
