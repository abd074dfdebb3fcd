// The task queue with real workers against the fault server on 127.0.0.1 and real files
// in a temporary folder: what each operation leaves in the rows, the slots and on disk.

#include "core/download/task_queue.h"

#include "core/download/download_worker.h"
#include "core/download/task_list.h"
#include "core/download/worker_slots.h"

#include "servers/fault_http_server.h"
#include "support/files.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace sorvane;
using namespace sorvane::test;
using Resource = FaultHttpServer::Resource;

namespace {

// Drives TaskQueue with real DownFile workers against the local HTTP server and real files in a
// temporary directory, and checks what each operation leaves in the task rows, the worker slots
// and on disk. The fixture builds rows straight into TaskListModel and records the queue's
// taskFinished and taskEnded signals. It waits by running a local event loop until a condition on
// the rows or the queue holds. Prompts are scripted, so each test sets the song-exists policy and
// the overwrite answer, then counts the questions and messages. Parameterised suites cover the
// existing-file policies, stopping with or without deletion, and the three remove modes.
QByteArray resourceBytes(int64_t from, int64_t to)
{
    return QByteArray::fromStdString(FaultHttpServer::defaultBytes(from, to));
}

// Answers with whatever the test set and counts askOverwriteSong calls, so a test can prove
// whether the queue asked at all; every shown message is kept in order.
class ScriptedPrompts : public TaskPrompts
{
public:
    int songExistsPolicy() override { return policy; }
    bool askOverwriteSong() override
    {
        ++asked;
        return overwrite;
    }
    void showMessage(const QString &text) override { messages.append(text); }

    // Policy 1 is the value the ask_no and ask_yes cases use, so by default a fresh start over an
    // existing file asks.
    int policy = 1;
    bool overwrite = false;
    int asked = 0;
    QStringList messages;
};

// One record per taskFinished signal, holding copies of the texts so they stay readable after the
// row is gone.
struct Finished
{
    TaskId id;
    QString title;
    QString path;
};

class TaskQueueTest : public testing::Test
{
protected:
    // Byte length of every full-size resource; the stalling ones stop sending after kStallAt
    // bytes, which keeps their worker in the body until a test stops it.
    static constexpr int kSize = 120000;
    static constexpr int kStallAt = 3000;

    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // These timeouts are static on DownFile, so they are set anew for each test; the GET limit
        // of 60 s is above the 30 s cap in waitUntil.
        DownFile::HeadTimeoutMs = 5000;
        DownFile::GetTimeoutMs = 60000;
        m_server.add("/song", Resource{.size = kSize});
        // A second stalling path lets two stalled workers run at once and be told apart by the
        // server's per-path records.
        m_server.add("/stall", Resource{.size = kSize, .stallAfter = kStallAt});
        m_server.add("/stall2", Resource{.size = kSize, .stallAfter = kStallAt});
        // A 404 gives the failed end that the retry tests start from.
        m_server.add("/gone", Resource{.size = 10, .status = 404});
        // The queue is the context object, so these handlers go away with it; m_ended keeps every
        // end report with its result code, in arrival order.
        QObject::connect(&m_queue, &TaskQueue::taskFinished, &m_queue,
                         [this](TaskId id, const QString &title, const QString &path) {
                             m_finished.push_back({id, title, path});
                         });
        QObject::connect(&m_queue, &TaskQueue::taskEnded, &m_queue, [this](TaskId id, int result) {
            m_ended.append({id, result});
        });
    }
    void TearDown() override { m_server.stop(); }

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Save file and caption padded with blanks, as rows from the search results carry them.
    TaskId addRow(const QString &name, const std::string &path, const QString &stateCode = state::kAdded,
                  const QString &statusText = {})
    {
        // Each row is built by hand, as a row read back from a list file would be, without going
        // through AddTask.
        TaskRow row;
        row.caption = name;
        row.sub[kSubAddress] = QString::fromStdString(m_server.url(path));
        // The blanks are there to show that the queue trims the save path: the worker's SaveFile
        // and the finished path come out as file(name) without them.
        row.sub[kSubSaveFile] = QStringLiteral(" ") + file(name) + QStringLiteral("  ");
        row.sub[kSubStatus] = statusText;
        // Each sub-item index from kSubSlot up to, but not including, kSubState starts as "0", so
        // the counters parse as numbers; the test with an "x" counter shows what happens when one
        // does not.
        for (int i = kSubSlot; i < kSubState; ++i)
            row.sub[size_t(i)] = QStringLiteral("0");
        row.sub[kSubState] = stateCode;
        // The returned id stays fixed while rows move, so tests keep ids and look positions up
        // fresh through pos.
        return m_list.append(row);
    }

    // Gives -1 once the row has been removed, which the delete cases check.
    int pos(TaskId id) const { return m_list.positionOf(id); }
    QString sub(TaskId id, int index) const { return m_list.subItem(pos(id), index); }

    // Runs events until done() holds, for at most a generous limit; returns done().
    bool waitUntil(const std::function<bool()> &done)
    {
        // The condition may already hold, and then no further signal would come to quit the loop.
        if (done())
            return true;
        QEventLoop loop;
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        // The condition is checked again on every row change and every end report.
        QObject::connect(&m_list, &QAbstractItemModel::dataChanged, &loop, check);
        QObject::connect(&m_queue, &TaskQueue::taskEnded, &loop, check);
        // This cap ends the wait after 30 s; the caller then gets done() as it stands, so a
        // timeout shows up as a false result.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
    bool waitEnded(TaskId id)
    {
        // A task counts as ended once the queue no longer maps its id to a worker.
        return waitUntil([&] { return !m_queue.workerFor(id); });
    }
    // Under way in the body, where a stop counts as the user's.
    bool waitTransferring(TaskId id)
    {
        // The position check comes first because sub on a removed row would look up position -1.
        return waitUntil([&] { return pos(id) >= 0 && sub(id, kSubStatus) == status::kTransferring; });
    }

    int slotsInUse() const
    {
        int n = 0;
        for (int i = 0; i < m_slots.size(); ++i)
            n += m_slots[i].InUse ? 1 : 0;
        return n;
    }

    FaultHttpServer m_server;
    QTemporaryDir m_dir;
    TaskListModel m_list;
    WorkerSlots m_slots;
    ScriptedPrompts m_prompts;
    // Declared after the list, the slots and the prompts, so those are built before the queue and
    // destroyed after it.
    TaskQueue m_queue{m_list, m_slots, m_prompts};
    std::vector<Finished> m_finished;
    QList<std::pair<TaskId, int>> m_ended;
};

TEST_F(TaskQueueTest, FreshRowDownloadsAndFreesItsSlot)
{
    // A second row at position 0 shows that only the started row gets a worker.
    addRow(QStringLiteral("other.mp3"), "/song");
    const TaskId id = addRow(QStringLiteral("a.mp3"), "/song");
    ASSERT_TRUE(m_queue.StartTask(pos(id), false));

    DownFile *worker = m_queue.workerFor(id);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->SaveFile, file(QStringLiteral("a.mp3")));
    // The slot is found through the row's slot sub-item, which StartTask has written.
    const int slot = ReadSlotIndex(m_list, pos(id));
    ASSERT_TRUE(m_slots.valid(slot));
    EXPECT_EQ(m_slots[slot].Worker.data(), worker);
    EXPECT_TRUE(m_slots[slot].InUse);
    // While the worker runs, its slot holds it with Running at 1 and LastResult at -1; after the
    // end, InUse is cleared, Running is 0 and LastResult is the end code.
    EXPECT_EQ(m_slots[slot].Running, 1);
    EXPECT_EQ(m_slots[slot].LastResult, -1);
    EXPECT_EQ(m_queue.workerFor(m_list.rowAt(0).id), nullptr);

    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFinished);
    EXPECT_EQ(sub(id, kSubStatus), status::kDone);
    EXPECT_EQ(ReadBytes(file(QStringLiteral("a.mp3"))), resourceBytes(0, kSize));
    ASSERT_EQ(m_finished.size(), 1u);
    EXPECT_EQ(m_finished[0].id, id);
    EXPECT_EQ(m_finished[0].title, QStringLiteral("a.mp3"));
    EXPECT_EQ(m_finished[0].path, file(QStringLiteral("a.mp3")));
    // Exactly one end report, with the finished code, and no prompt on the way.
    EXPECT_EQ(m_ended, (QList<std::pair<TaskId, int>>{{id, kDownFinished}}));
    EXPECT_FALSE(m_slots[slot].InUse);
    EXPECT_EQ(m_slots[slot].Running, 0);
    EXPECT_EQ(m_slots[slot].LastResult, kDownFinished);
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("0"));
    EXPECT_EQ(m_prompts.asked, 0);
}

TEST_F(TaskQueueTest, FailedDownloadLeavesARetryPending)
{
    // The 404 ends the task as failed and flags a retry, without any taskFinished.
    const TaskId id = addRow(QStringLiteral("a.mp3"), "/gone");
    ASSERT_TRUE(m_queue.StartTask(pos(id), false));
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFailed);
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("1"));
    EXPECT_TRUE(m_finished.empty());
    EXPECT_EQ(m_ended, (QList<std::pair<TaskId, int>>{{id, kDownFailed}}));
    EXPECT_EQ(m_slots[ReadSlotIndex(m_list, pos(id))].LastResult, kDownFailed);
}

// What the save file holds after StartTask: the old bytes, old bytes continued by the server, or
// only the server's bytes.
enum class FileAfter { Untouched, Continued, FromStart };

// Input: the policy and overwrite answer for the prompts, the resume flag for StartTask and
// whether a file exists beforehand. Expected: StartTask's result, the number of questions, whether
// the one message appears, and the file's bytes.
struct ExistsCase
{
    const char *name;
    int policy;
    bool overwrite;
    bool resume;
    bool fileThere;
    bool started;
    int asked;
    bool message;
    FileAfter after;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const ExistsCase &c, std::ostream *os)
{
    *os << c.name;
}

class SongExistsTest : public TaskQueueTest, public testing::WithParamInterface<ExistsCase>
{};

TEST_P(SongExistsTest, PolicyDecidesBeforeAnyWorker)
{
    const ExistsCase &c = GetParam();
    const QString path = file(QStringLiteral("a.mp3"));
    // Bytes the server never sends: a continued file keeps them, a fresh one loses them.
    const QByteArray kept(5000, 'x');
    if (c.fileThere) {
        ASSERT_TRUE(WriteBytes(path, kept));
    }
    m_prompts.policy = c.policy;
    m_prompts.overwrite = c.overwrite;
    const TaskId id = addRow(QStringLiteral("a.mp3"), "/song");

    // Every policy decision is made inside StartTask itself, before any worker or request exists.
    EXPECT_EQ(m_queue.StartTask(pos(id), c.resume), c.started);
    EXPECT_EQ(m_prompts.asked, c.asked);
    EXPECT_EQ(m_prompts.messages, c.message ? QStringList{QStringLiteral("歌曲已经存在.")} : QStringList());
    // A refused start leaves no trace: no worker, no slot, the state still added, the file
    // unchanged and not one request to the server.
    if (!c.started) {
        EXPECT_EQ(m_queue.workerFor(id), nullptr);
        EXPECT_EQ(slotsInUse(), 0);
        EXPECT_EQ(sub(id, kSubState), state::kAdded);
        EXPECT_EQ(ReadBytes(path), kept);
        EXPECT_EQ(m_server.seen("/song").requests, 0);
        return;
    }
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFinished);
    if (c.after == FileAfter::Continued) {
        // With 5000 'x' bytes on disk the worker asks from offset 4999, one byte short of the end.
        // The file then holds the first 4999 'x' bytes followed by the server's bytes from offset
        // 4999 on, so the last kept byte is replaced.
        EXPECT_EQ(m_server.seen("/song").lastRange, "bytes=4999-");
        EXPECT_EQ(ReadBytes(path), kept.left(4999) + resourceBytes(4999, kSize));
    } else {
        // No Range header at all, so the whole body replaces the old 5000 bytes.
        EXPECT_EQ(m_server.seen("/song").lastRange, "");
        EXPECT_EQ(ReadBytes(path), resourceBytes(0, kSize));
    }
}

// Reading the table: policy 0 and the unknown 7 both continue. Policy 1 asks once and starts from
// the start only on yes. Policy 2 shows one message and refuses, unless no file exists. A resume
// start never consults the policy and always continues.
INSTANTIATE_TEST_SUITE_P(
    TaskQueue, SongExistsTest,
    testing::Values(
        ExistsCase{"continue", 0, false, false, true, true, 0, false, FileAfter::Continued},
        ExistsCase{"unknown_value_continues", 7, false, false, true, true, 0, false, FileAfter::Continued},
        ExistsCase{"ask_no", 1, false, false, true, false, 1, false, FileAfter::Untouched},
        ExistsCase{"ask_yes", 1, true, false, true, true, 1, false, FileAfter::FromStart},
        ExistsCase{"cancel", 2, false, false, true, false, 0, true, FileAfter::Untouched},
        ExistsCase{"cancel_without_file", 2, false, false, false, true, 0, false, FileAfter::FromStart},
        ExistsCase{"resume_never_asks", 1, false, true, true, true, 0, false, FileAfter::Continued},
        ExistsCase{"resume_ignores_cancel", 2, false, true, true, true, 0, false, FileAfter::Continued}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TaskQueueTest, RunningRowIsNeverStartedTwice)
{
    // If a second start wrongly reached the prompt, the yes answer would let it go on and a second
    // worker would show, rather than being hidden by a no.
    m_prompts.overwrite = true;
    const TaskId id = addRow(QStringLiteral("a.mp3"), "/stall");
    addRow(QStringLiteral("b.mp3"), "/song");
    ASSERT_TRUE(m_queue.StartTask(pos(id), false));
    ASSERT_TRUE(waitTransferring(id));
    DownFile *worker = m_queue.workerFor(id);

    // The row is transferring and its partial file exists, yet both starts and a restart are
    // refused before any question.
    EXPECT_FALSE(m_queue.StartTask(pos(id), false));
    EXPECT_FALSE(m_queue.StartTask(pos(id), true));
    EXPECT_FALSE(m_queue.RestartTask(pos(id), m_dir.path() + QStringLiteral("/")));
    EXPECT_EQ(m_prompts.asked, 0);
    EXPECT_EQ(m_queue.workerFor(id), worker);
    EXPECT_EQ(slotsInUse(), 1);
    // A single GET proves no second transfer began on the same row.
    EXPECT_EQ(m_server.seen("/stall").gets, 1);
}

class StopTest : public TaskQueueTest, public testing::WithParamInterface<bool>
{};

TEST_P(StopTest, StopEndsTheRowWhenItsWorkersEndArrives)
{
    // Parameter: whether the stop also deletes the row and its file.
    const bool deleteAlso = GetParam();
    const TaskId id = addRow(QStringLiteral("a.mp3"), "/stall");
    const TaskId after = addRow(QStringLiteral("b.mp3"), "/song");
    ASSERT_TRUE(m_queue.StartTask(pos(id), false));
    ASSERT_TRUE(waitTransferring(id));
    const int slot = ReadSlotIndex(m_list, pos(id));

    m_queue.StopTask(pos(id), deleteAlso);
    // Nothing ran inside the stop: the end report comes later, as an event.
    EXPECT_TRUE(m_ended.isEmpty());
    // Even with deletion the row is still at position 0 right after the call; removal waits for
    // the end report.
    EXPECT_EQ(pos(id), 0);
    ASSERT_TRUE(waitUntil([&] { return !m_ended.isEmpty(); }));

    EXPECT_EQ(m_queue.workerFor(id), nullptr);
    EXPECT_FALSE(m_slots[slot].InUse);
    EXPECT_EQ(m_slots[slot].Running, 0);
    EXPECT_EQ(m_slots[slot].LastResult, kDownStopped);
    EXPECT_EQ(m_ended, (QList<std::pair<TaskId, int>>{{id, kDownStopped}}));
    EXPECT_TRUE(m_finished.empty());
    // A deleted row lets the next row move up to position 0.
    EXPECT_EQ(pos(after), deleteAlso ? 0 : 1);
    if (deleteAlso) {
        EXPECT_EQ(pos(id), -1);
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("a.mp3"))));
    } else {
        EXPECT_EQ(sub(id, kSubStatus), status::kUserStopped);
        EXPECT_EQ(sub(id, kSubState), state::kStopped);
        EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("0"));
        // The kept partial file holds exactly the kStallAt bytes the server sent before stalling.
        EXPECT_EQ(ReadBytes(file(QStringLiteral("a.mp3"))), resourceBytes(0, kStallAt));
    }
}

INSTANTIATE_TEST_SUITE_P(TaskQueue, StopTest, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "DeleteAlso" : "KeepRow"; });

TEST_F(TaskQueueTest, StopFollowsTheRowNotItsStaleSlotIndex)
{
    const TaskId a = addRow(QStringLiteral("a.mp3"), "/stall");
    const TaskId b = addRow(QStringLiteral("b.mp3"), "/stall2");
    const TaskId idle = addRow(QStringLiteral("c.mp3"), "/song", state::kStopped, status::kUserStopped);
    ASSERT_TRUE(m_queue.StartTask(pos(a), false));
    ASSERT_TRUE(m_queue.StartTask(pos(b), false));
    ASSERT_TRUE(waitTransferring(a));
    ASSERT_TRUE(waitTransferring(b));
    // Read as text, because it is written back into other rows with setSubItem.
    const QString slotOfA = sub(a, kSubSlot);
    const int slotOfB = ReadSlotIndex(m_list, pos(b));
    ASSERT_NE(slotOfA.toInt(), slotOfB);

    // A row read back from the task list file names some slot; it has no worker of its own.
    m_list.setSubItem(pos(idle), kSubSlot, slotOfA);
    // A delete-stop on a row without a worker does nothing here: the row keeps its place and
    // state, and both real workers live on.
    m_queue.StopTask(pos(idle), true);
    EXPECT_EQ(pos(idle), 2);
    EXPECT_EQ(sub(idle, kSubState), state::kStopped);
    EXPECT_NE(m_queue.workerFor(a), nullptr);
    EXPECT_NE(m_queue.workerFor(b), nullptr);

    // Now b's slot sub-item names a's slot, yet the stop still ends b's own worker and frees b's
    // real slot, while a keeps running in its own.
    m_list.setSubItem(pos(b), kSubSlot, slotOfA);
    m_queue.StopTask(pos(b), false);
    ASSERT_TRUE(waitEnded(b));
    EXPECT_EQ(sub(b, kSubState), state::kStopped);
    EXPECT_EQ(m_queue.workerFor(b), nullptr);
    EXPECT_FALSE(m_slots[slotOfB].InUse);
    EXPECT_EQ(m_slots[slotOfB].LastResult, kDownStopped);
    EXPECT_EQ(sub(a, kSubState), state::kRunning);
    ASSERT_NE(m_queue.workerFor(a), nullptr);
    EXPECT_TRUE(m_slots[slotOfA.toInt()].InUse);
    EXPECT_EQ(m_slots[slotOfA.toInt()].Worker.data(), m_queue.workerFor(a));
    EXPECT_EQ(m_ended, (QList<std::pair<TaskId, int>>{{b, kDownStopped}}));
}

TEST_F(TaskQueueTest, RestartWritesTheCaptionInTheFolderFromTheStart)
{
    // Policy 2 and an existing new.mp3 would refuse a normal start; a restart neither asks nor
    // shows a message.
    m_prompts.policy = 2;
    const TaskId id = addRow(QStringLiteral("old.mp3"), "/song", state::kFailed);
    // The caption is padded with blanks; the restart trims it and saves as new.mp3 in the given
    // folder.
    m_list.setCaption(pos(id), QStringLiteral("  new.mp3 "));
    ASSERT_TRUE(WriteBytes(file(QStringLiteral("old.mp3")), "old"));
    ASSERT_TRUE(WriteBytes(file(QStringLiteral("new.mp3")), QByteArray(5000, 'x')));
    const QString saveText = sub(id, kSubSaveFile);

    // The folder carries a trailing slash; the caption is joined to it directly.
    ASSERT_TRUE(m_queue.RestartTask(pos(id), m_dir.path() + QStringLiteral("/")));
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFinished);
    EXPECT_EQ(ReadBytes(file(QStringLiteral("new.mp3"))), resourceBytes(0, kSize));
    EXPECT_EQ(m_server.seen("/song").lastRange, "");
    EXPECT_EQ(ReadBytes(file(QStringLiteral("old.mp3"))), QByteArray("old"));
    // Only the file name changes on disk: the save-file sub-item keeps its old text, and old.mp3
    // is not touched.
    EXPECT_EQ(sub(id, kSubSaveFile), saveText);
    EXPECT_EQ(m_prompts.asked, 0);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

struct RemoveCase
{
    int mode;
    std::vector<std::string> rows;  // captions left, in order
    std::vector<std::string> files; // save files left on disk
};

void PrintTo(const RemoveCase &c, std::ostream *os)
{
    *os << "mode " << c.mode;
}

class RemoveTasksTest : public TaskQueueTest, public testing::WithParamInterface<RemoveCase>
{};

TEST_P(RemoveTasksTest, RemovesQualifyingRowsAndTheirPartialFiles)
{
    const RemoveCase &c = GetParam();
    // Eight rows. "running" uses the stalling path and is started, and "loaded-done" is stopped
    // with a done status, as a row read back from the list file would be.
    const std::pair<const char *, QString> rows[] = {
        {"added", state::kAdded},   {"stopped", state::kStopped},     {"loaded-done", state::kStopped},
        {"done", state::kFinished}, {"running", state::kAdded},       {"given-up", state::kGivenUp},
        {"failed", state::kFailed}, {"no-file", state::kCannotCreate}};
    for (const auto &[name, code] : rows) {
        const QString caption = QString::fromLatin1(name);
        const bool loadedDone = caption == QLatin1String("loaded-done");
        addRow(caption, caption == QLatin1String("running") ? "/stall" : "/song", code,
               loadedDone ? status::kDone : QString());
        if (caption != QLatin1String("running")) {
            // Every row but the running one gets a 5-byte file, so the file list shows which
            // removals also delete.
            ASSERT_TRUE(WriteBytes(file(caption), "bytes"));
        }
    }
    // StartTask takes a position, and the running row sits at position 4.
    const TaskId running = m_list.rowAt(4).id;
    ASSERT_TRUE(m_queue.StartTask(4, false));
    ASSERT_TRUE(waitTransferring(running));
    // Selected rows: added, loaded-done, done and running.
    for (int position : {0, 2, 3, 4})
        m_list.setSelected(position, true);

    m_queue.RemoveTasks(c.mode);
    // The running row goes with its worker's end, not inside the sweep.
    if (c.mode == 1) {
        EXPECT_GE(pos(running), 0);
        ASSERT_TRUE(waitUntil([&] { return pos(running) < 0; }));
    }

    std::vector<std::string> left;
    for (int i = 0; i < m_list.count(); ++i)
        left.push_back(m_list.rowAt(i).caption.toStdString());
    EXPECT_EQ(left, c.rows);
    std::vector<std::string> onDisk;
    for (const auto &[name, code] : rows) {
        if (QFile::exists(file(QString::fromLatin1(name))))
            onDisk.emplace_back(name);
    }
    EXPECT_EQ(onDisk, c.files);
    // A row that is left still has its worker, and a removed one has none.
    EXPECT_EQ(m_queue.workerFor(running) != nullptr, pos(running) >= 0);
}

// Mode 1 removes the selected rows and deletes the files of added and running, but keeps those of
// both done rows. Mode 2 removes stopped, given-up, failed and no-file rows with their files,
// selected or not, yet keeps loaded-done's file. Mode 3 removes only the finished row and keeps
// its file.
INSTANTIATE_TEST_SUITE_P(
    TaskQueue, RemoveTasksTest,
    testing::Values(
        RemoveCase{1,
                   {"stopped", "given-up", "failed", "no-file"},
                   {"stopped", "loaded-done", "done", "given-up", "failed", "no-file"}},
        RemoveCase{2, {"added", "done", "running"}, {"added", "loaded-done", "done", "running"}},
        RemoveCase{3,
                   {"added", "stopped", "loaded-done", "running", "given-up", "failed", "no-file"},
                   {"added", "stopped", "loaded-done", "done", "running", "given-up", "failed", "no-file"}}),
    [](const auto &info) { return "Mode" + std::to_string(info.param.mode); });

} // namespace

namespace {

TEST_F(TaskQueueTest, AddTaskRefusesASecondRowForTheSameSaveFile)
{
    // The folder does not exist yet; AddTask creates it with its parent.
    const QString folder = m_dir.filePath(QStringLiteral("new/songs/"));
    const TaskQueue::Added first =
        m_queue.AddTask(QStringLiteral("http://h/a.mp3"), QStringLiteral("a.mp3"), folder);
    EXPECT_TRUE(first.added);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const TaskRow &row = m_list.rowAt(0);
    EXPECT_EQ(row.caption, QStringLiteral("a.mp3"));
    EXPECT_EQ(row.stateIcon, kIconReady);
    EXPECT_EQ(row.sub[kSubSaveFile], folder + QStringLiteral("a.mp3"));
    EXPECT_EQ(row.sub[kSubAddress], QStringLiteral("http://h/a.mp3"));
    // Sub-items up to and including kSubStatus start empty, and every later one has a value.
    for (int s = 0; s < kSubCount; ++s)
        EXPECT_EQ(row.sub[size_t(s)].isEmpty(), s <= kSubStatus) << s;
    EXPECT_EQ(row.sub[kSubState], state::kAdded);

    // Another address, same file: refused, naming the row that has it.
    addRow(QStringLiteral("b.mp3"), "/song");
    const TaskQueue::Added again =
        m_queue.AddTask(QStringLiteral("http://other/x"), QStringLiteral("a.mp3"), folder);
    EXPECT_FALSE(again.added);
    // duplicate is the position of the row that already has the file, here 0, ahead of the row
    // added by hand.
    EXPECT_EQ(again.duplicate, 0);
    EXPECT_EQ(m_list.count(), 2);
}

// The retry timer driven tick by tick: the countdown, the retry continuing its file, the
// limit, and counters that a start by hand keeps.
TEST_F(TaskQueueTest, RetryCountsDownRetriesWithTheFileContinuedAndGivesUp)
{
    // Adding a path again replaces its resource, which is how the server goes down and comes back
    // below.
    m_server.add("/flaky", Resource{.size = 10, .status = 404});
    const TaskId id = addRow(QStringLiteral("f.mp3"), "/flaky");
    ASSERT_TRUE(WriteBytes(file(QStringLiteral("f.mp3")), resourceBytes(0, 1000)));
    // A resume start over a 1000-byte file, so the later retry shows whether it continues.
    ASSERT_TRUE(m_queue.StartTask(pos(id), true));
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFailed);
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("1"));

    // Each tick raises the waited count by one and shows a countdown with that number, while the
    // icon stays failed.
    for (int tick = 1; tick <= 5; ++tick) {
        m_queue.TimerRedownTimer();
        EXPECT_EQ(sub(id, kSubStatus), QString::number(tick) + QStringLiteral(" 秒后重试"));
        EXPECT_EQ(sub(id, kSubWaited), QString::number(tick));
        EXPECT_EQ(m_list.rowAt(pos(id)).stateIcon, kIconFailed);
    }
    // The server is back for the retry on the sixth tick.
    m_server.add("/flaky", Resource{.size = kSize});
    m_queue.TimerRedownTimer();
    // The retry fires on the sixth tick: retries becomes 1, and the waited count and the pending
    // flag go back to 0.
    EXPECT_EQ(sub(id, kSubRetries), QStringLiteral("1"));
    EXPECT_EQ(sub(id, kSubWaited), QStringLiteral("0"));
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("0"));
    EXPECT_EQ(sub(id, kSubState), state::kRunning);
    ASSERT_NE(m_queue.workerFor(id), nullptr);
    // A tick while it runs starts nothing more.
    m_queue.TimerRedownTimer();
    EXPECT_EQ(slotsInUse(), 1);
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubState), state::kFinished);
    // Continuing the 1000-byte file starts from offset 999, as in the existing-file cases.
    EXPECT_EQ(m_server.seen("/flaky").lastRange, "bytes=999-");
    EXPECT_EQ(ReadBytes(file(QStringLiteral("f.mp3"))), resourceBytes(0, kSize));
    // Only a tick after the end turns the icon to finished.
    m_queue.TimerRedownTimer();
    EXPECT_EQ(m_list.rowAt(pos(id)).stateIcon, kIconFinished);

    // The tenth retry fails again: given up on the next tick, and again after a start by hand.
    m_server.add("/flaky", Resource{.size = 10, .status = 404});
    // With retries at 10 and the wait used up, the next tick still retries, which makes it 11.
    m_list.setSubItems(pos(id), {{kSubRetries, QStringLiteral("10")},
                                 {kSubWaited, QStringLiteral("5")},
                                 {kSubRetryPending, QStringLiteral("1")}});
    m_queue.TimerRedownTimer();
    ASSERT_TRUE(waitEnded(id));
    EXPECT_EQ(sub(id, kSubRetries), QStringLiteral("11"));
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("1"));
    // With 11 retries the first tick gives up and clears the pending flag; the icon changes on the
    // tick after. A start by hand fails again without counting, so the next round gives up the
    // same way.
    for (int round = 0; round < 2; ++round) {
        m_queue.TimerRedownTimer();
        EXPECT_EQ(sub(id, kSubStatus), QStringLiteral("无法下载."));
        EXPECT_EQ(sub(id, kSubState), state::kGivenUp);
        EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("0"));
        m_queue.TimerRedownTimer();
        EXPECT_EQ(m_list.rowAt(pos(id)).stateIcon, kIconFailed);
        EXPECT_EQ(m_queue.workerFor(id), nullptr);
        ASSERT_TRUE(m_queue.StartTask(pos(id), true));
        ASSERT_TRUE(waitEnded(id));
        EXPECT_EQ(sub(id, kSubRetries), QStringLiteral("11"));
    }
}

TEST_F(TaskQueueTest, CountersThatAreNoNumbersLeaveTheRowAlone)
{
    const TaskId id = addRow(QStringLiteral("x.mp3"), "/song", state::kFailed, QStringLiteral("下载出错"));
    // The retry counter "x" is no number, so the two ticks below change neither the status nor the
    // flag, and start nothing.
    m_list.setSubItems(pos(id),
                       {{kSubRetries, QStringLiteral("x")}, {kSubRetryPending, QStringLiteral("1")}});
    m_queue.TimerRedownTimer();
    m_queue.TimerRedownTimer();
    EXPECT_EQ(sub(id, kSubStatus), QStringLiteral("下载出错"));
    EXPECT_EQ(sub(id, kSubRetryPending), QStringLiteral("1"));
    EXPECT_EQ(m_queue.workerFor(id), nullptr);
}

} // namespace

namespace {

// The window removes a finished row as soon as it hears of it, then plays the song by the
// title and path it was told: those must be the finished row's, not the next row's.
TEST_F(TaskQueueTest, FinishedTextsOutliveTheirRow)
{
    const TaskId done = addRow(QStringLiteral("a.mp3"), "/song");
    addRow(QStringLiteral("b.mp3"), "/song");
    QStringList heard;
    // Connected after the fixture's handler, this one removes the row inside the signal, before
    // the queue can touch it again.
    QObject::connect(&m_queue, &TaskQueue::taskFinished, &m_queue,
                     [this, &heard](TaskId id, const QString &title, const QString &path) {
                         m_list.removeAt(m_list.positionOf(id));
                         heard << title << path;
                     });
    ASSERT_TRUE(m_queue.StartTask(pos(done), false));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("a.mp3"), file(QStringLiteral("a.mp3"))}));
}

} // namespace

namespace {

TEST_F(TaskQueueTest, RemovingARowNeverDeletesAFolder)
{
    const QString folder = m_dir.filePath(QStringLiteral("songs"));
    // A non-empty subfolder shows whether anything under the path was deleted.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/keep")));
    const TaskId id = addRow(QStringLiteral("x"), "/song", state::kFailed);
    // The save-file sub-item names the folder itself, not a file.
    m_list.setSubItem(pos(id), kSubSaveFile, folder);
    m_queue.RemoveTask(pos(id));
    EXPECT_EQ(pos(id), -1);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/keep")).isDir());
}

} // namespace
