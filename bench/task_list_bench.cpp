// task_list_bench: a task list of 10,000 rows, as years of downloads grow it, under the two
// whole-list operations the user waits for: the once-a-second retry tick and the sweep of
// "remove stopped and failed". Also what the rows cost in memory. Prints best and median
// of 5 runs and a verdict. The sweep is then taken apart (row shifting, signals, file
// calls) and run once more over a list that holds its rows by pointer, to price that cure.
//
// Nothing here reaches the network: rows waiting for a retry are reset before every tick,
// so none of them reaches the retry itself, and the bench checks that none did.

#include "core/download/task_list.h"
#include "core/download/task_queue.h"
#include "core/download/worker_slots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace sorvane;

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 5;
constexpr int kPendingEvery = 25; // one failed row in 25 counts down to its retry

constexpr double kTickAimMs = 2.0;
constexpr double kSweepAimMs = 100.0;
constexpr double kListAimMB = 10.0;
constexpr double kMB = 1e6;

class SilentPrompts : public TaskPrompts
{
public:
    int songExistsPolicy() override { return 0; }
    bool askOverwriteSong() override { return false; }
    void showMessage(const QString &) override {}
};

// Every cell gets a heap block of its own, as when the task list file is read back: shared
// literals would hide most of the memory a real list takes.
QString own(const QString &text)
{
    return QString(text.constData(), text.size());
}

QString captionFor(int i)
{
    static const QString kPool =
        QStringLiteral("爱你心里永远不会忘记我们一起走过春夏秋冬天空海风雨月光花开星夜梦想回家");
    // The last three characters spell i in base 32, so every caption, and so every save
    // file, is distinct and no two rows share a file on disk.
    QString caption;
    unsigned seed = unsigned(i) * 2654435761u + 12345u;
    for (int k = 0; k < 5; ++k) {
        seed = seed * 1103515245u + 12345u;
        caption += kPool.at(qsizetype((seed >> 16) % 32));
    }
    for (int shift = 10; shift >= 0; shift -= 5)
        caption += kPool.at((i >> shift) & 31);
    caption += QStringLiteral(".mp3");
    return own(caption); // exact, as a cell read back from the task list file is
}

QString statusFor(const QString &code)
{
    if (code == state::kRunning)
        return status::kTransferring;
    if (code == state::kStopped)
        return status::kUserStopped;
    if (code == state::kFinished)
        return status::kDone;
    if (code == state::kGivenUp)
        return status::kGivenUpText;
    if (code == state::kFailed)
        return status::kError;
    if (code == state::kCannotCreate)
        return status::kCannotCreate;
    return QString();
}

TaskRow makeRow(int i, const QString &code, int icon, const QString &folder)
{
    TaskRow row;
    row.caption = captionFor(i);
    row.stateIcon = icon;
    const qint64 total = 3000000 + (qint64(i) * 7919) % 6000000;
    const int percent = code == state::kFinished ? 100 : code == state::kAdded ? 0 : (i * 37) % 100;
    row.sub[kSubTotalSize] = QString::number(total);
    row.sub[kSubDone] = QString::number(total * percent / 100);
    row.sub[kSubPercent] = QString::number(percent) + QStringLiteral(" %");
    row.sub[kSubStatus] = own(statusFor(code));
    row.sub[kSubAddress] = QStringLiteral("http://down.music.example.cn/mp3/%1/%2/%3.mp3")
                               .arg(2005 + i % 15)
                               .arg(unsigned(i) * 2246822519u, 8, 16, QLatin1Char('0'))
                               .arg(i, 6, 10, QLatin1Char('0'));
    row.sub[kSubSaveFile] = folder + row.caption;
    row.sub[kSubSlot] = QString::number(i % 8);
    row.sub[kSubRetries] = own(QStringLiteral("0"));
    row.sub[kSubWaited] = own(QStringLiteral("0"));
    row.sub[kSubRetryPending] = own(QStringLiteral("0"));
    row.sub[kSubState] = own(code);
    return row;
}

// The task list as TaskListModel keeps it, except that each row lives in a block of its
// own and the array holds only pointers: what a removal shifts shrinks from a whole row
// to 8 bytes. Same signals, same selection model; run under the real TaskQueue to show
// what that one change would do to the sweep.
class PointerTaskList : public QAbstractTableModel, public TaskList
{
public:
    PointerTaskList() : m_selection(this) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : TaskListModel::ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const TaskRow &row = *m_rows[size_t(index.row())];
        return index.column() == 0 ? row.caption : row.sub[size_t(index.column() - 1)];
    }

    int count() const override { return int(m_rows.size()); }
    const TaskRow &rowAt(int position) const override { return *m_rows[size_t(position)]; }
    int positionOf(TaskId id) const override
    {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i]->id == id)
                return int(i);
        }
        return -1;
    }
    TaskId append(TaskRow row) override
    {
        row.id = m_nextId++;
        beginInsertRows({}, count(), count());
        m_rows.push_back(std::make_unique<TaskRow>(std::move(row)));
        endInsertRows();
        return m_rows.back()->id;
    }
    void removeAt(int position) override
    {
        if (position < 0 || position >= count())
            return;
        beginRemoveRows({}, position, position);
        m_rows.erase(m_rows.begin() + position);
        endRemoveRows();
    }
    void setCaption(int position, const QString &caption) override
    {
        m_rows[size_t(position)]->caption = caption;
        rowChanged(position);
    }
    void setSubItem(int position, int index, const QString &text) override
    {
        setSubItems(position, {{index, text}});
    }
    void setSubItems(int position, const QList<std::pair<int, QString>> &changes) override
    {
        bool changed = false;
        for (const auto &[index, text] : changes) {
            QString &cell = m_rows[size_t(position)]->sub[size_t(index)];
            if (cell != text) {
                cell = text;
                changed = true;
            }
        }
        if (changed)
            rowChanged(position);
    }
    void setStateIcon(int position, int icon) override
    {
        int &current = m_rows[size_t(position)]->stateIcon;
        if (current == icon)
            return;
        current = icon;
        rowChanged(position);
    }
    bool isSelected(int position) const override { return m_selection.isRowSelected(position, {}); }
    void setSelected(int position, bool selected) override
    {
        m_selection.select(index(position, 0),
                           (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                               QItemSelectionModel::Rows);
    }
    int firstSelected() const override
    {
        for (int i = 0; i < count(); ++i) {
            if (isSelected(i))
                return i;
        }
        return -1;
    }

private:
    void rowChanged(int position)
    {
        Q_EMIT dataChanged(index(position, 0), index(position, TaskListModel::ColumnCount - 1));
    }

    std::vector<std::unique_ptr<TaskRow>> m_rows;
    TaskId m_nextId = 1;
    QItemSelectionModel m_selection;
};

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / kMB : 0;
}

double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / kMB;
}

struct Stats
{
    double best = 0;
    double median = 0;
};

Stats measure(const std::function<void()> &setup, const std::function<void()> &run)
{
    std::vector<double> ms;
    for (int r = 0; r < kRuns; ++r) {
        setup();
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void printStats(const char *what, Stats s)
{
    std::printf("  %-58s best %9.3f ms   median %9.3f ms\n", what, s.best, s.median);
}

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "task_list_bench: %s\n", why);
    std::exit(1);
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// The sweep's list: every even row failed (it qualifies), the odd ones finished, running
// or added (they stay). One row is selected, as the right click that opens the menu leaves it.
template <class List = TaskListModel> std::unique_ptr<List> sweepList(const QString &folder)
{
    static const QString kStaying[] = {state::kFinished, state::kRunning, state::kAdded};
    auto list = std::make_unique<List>();
    for (int i = 0; i < kRows; ++i) {
        const QString &code = i % 2 == 0 ? state::kFailed : kStaying[(i / 2) % 3];
        list->append(makeRow(i, code, StateIconFor(code), folder));
    }
    list->setSelected(1, true);
    return list;
}

void createSaveFiles(const TaskList &list)
{
    const QByteArray body(4096, 'x');
    for (int i = 0; i < list.count(); ++i) {
        if (list.subItem(i, kSubState) != state::kFailed)
            continue;
        QFile file(list.subItem(i, kSubSaveFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            fail("cannot create a save file in the temporary folder");
    }
}

int filesIn(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    if (!temp.isValid())
        fail("no temporary folder");
    const QString folder = temp.path() + QStringLiteral("/Music/下载/");
    if (!QDir().mkpath(folder))
        fail("cannot create the download folder");
    SilentPrompts prompts;

    // Memory first, before anything else has been allocated and freed: freed blocks reused
    // by the rows would make the growth look smaller than a fresh program sees it.
    static const QString kMixed[] = {state::kFinished, state::kFinished, state::kFinished,
                                     state::kStopped,  state::kFailed,   state::kGivenUp,
                                     state::kAdded,    state::kRunning,  state::kCannotCreate};
    const double rssBefore = residentMB();
    const double heapBefore = heapInUseMB();
    auto memoryList = std::make_unique<TaskListModel>();
    for (int i = 0; i < kRows; ++i) {
        const QString &code = kMixed[i % 9];
        memoryList->append(makeRow(i, code, StateIconFor(code), folder));
    }
    const double rssGrowth = residentMB() - rssBefore;
    const double heapGrowth = heapInUseMB() - heapBefore;
    qint64 payloadBytes = 0, blockBytes = 0, chars[3] = {0, 0, 0};
    qint64 cellBlockBytes[1 + kSubCount] = {}; // the caption, then sub-items 0 to 10
    QSet<const void *> seen;
    const auto account = [&](QString text, int cell) {
        payloadBytes += text.size() * qsizetype(sizeof(QChar));
        const void *block = text.data_ptr().d_ptr();
        if (block && !seen.contains(block)) {
            seen.insert(block);
            const qint64 bytes = qint64(malloc_usable_size(const_cast<void *>(block))) + 8; // + chunk header
            blockBytes += bytes;
            cellBlockBytes[cell] += bytes;
        }
    };
    for (int i = 0; i < memoryList->count(); ++i) {
        const TaskRow &row = memoryList->rowAt(i);
        account(row.caption, 0);
        for (int k = 0; k < kSubCount; ++k)
            account(row.sub[size_t(k)], 1 + k);
        chars[0] += row.caption.size();
        chars[1] += row.sub[kSubAddress].size();
        chars[2] += row.sub[kSubSaveFile].size();
    }
    // The row array is counted at its used size: capacity beyond it is never touched.
    const double arrayMB = double(kRows) * double(sizeof(TaskRow)) / kMB;
    const double estimateMB = arrayMB + double(blockBytes) / kMB;
    memoryList.reset();

    std::printf("task_list_bench: %d rows; caption %.1f, address %.1f, save file %.1f characters on "
                "average; best and median of %d runs\n",
                kRows, double(chars[0]) / kRows, double(chars[1]) / kRows, double(chars[2]) / kRows, kRuns);

    // (a) The retry tick.
    std::printf("\nretry tick (TaskQueue::TimerRedownTimer), one receiver on dataChanged:\n");
    static const QString kChanging[] = {state::kRunning, state::kStopped, state::kFinished, state::kGivenUp,
                                        state::kFailed};
    TaskListModel tickList;
    std::vector<int> pending;
    for (int i = 0; i < kRows; ++i) {
        const QString &code = kChanging[i % 5];
        TaskRow row = makeRow(i, code, kIconReady, folder);
        if (code == state::kFailed && (i / 5) % kPendingEvery == 0) {
            row.sub[kSubRetryPending] = own(QStringLiteral("1"));
            row.sub[kSubRetries] = own(QStringLiteral("2"));
            pending.push_back(i);
        }
        tickList.append(std::move(row));
    }
    int changes = 0;
    QObject::connect(&tickList, &QAbstractItemModel::dataChanged, &app, [&changes] { ++changes; });
    WorkerSlots tickSlots;
    TaskQueue tickQueue(tickList, tickSlots, prompts);

    int firstChanges = 0;
    const Stats firstTick = measure(
        [&] {
            for (int i = 0; i < kRows; ++i)
                tickList.setStateIcon(i, kIconReady);
            for (int i : pending)
                tickList.setSubItems(i, {{kSubWaited, QStringLiteral("0")},
                                         {kSubRetryPending, QStringLiteral("1")},
                                         {kSubStatus, status::kError}});
            changes = 0;
        },
        [&] {
            tickQueue.TimerRedownTimer();
            firstChanges = changes;
        });
    for (int i = 0; i < kRows; ++i) {
        if (tickList.rowAt(i).stateIcon == kIconReady)
            fail("a row's icon did not change on the first tick");
    }
    for (int i : pending) {
        if (tickList.subItem(i, kSubRetries) != QStringLiteral("2"))
            fail("a retry started: the bench must never reach one");
    }

    // Steady: no row waits for a retry and every icon is already right.
    for (int i : pending)
        tickList.setSubItem(i, kSubRetryPending, QStringLiteral("0"));
    tickQueue.TimerRedownTimer();
    int steadyChanges = 0;
    const Stats steadyTick = measure([&] { changes = 0; },
                                     [&] {
                                         tickQueue.TimerRedownTimer();
                                         steadyChanges = changes;
                                     });
    char label[128];
    std::snprintf(label, sizeof label, "first tick: every icon changes, %zu countdowns (%d dataChanged)",
                  pending.size(), firstChanges);
    printStats(label, firstTick);
    std::snprintf(label, sizeof label, "steady tick: nothing changes (%d dataChanged)", steadyChanges);
    printStats(label, steadyTick);

    // (b) The sweep of stopped and failed rows.
    std::printf("\nsweep (TaskQueue::RemoveTasks(2)), %d of %d rows qualify, every other one:\n", kRows / 2,
                kRows);
    std::unique_ptr<TaskListModel> sweep;
    std::unique_ptr<WorkerSlots> sweepSlots;
    std::unique_ptr<TaskQueue> sweepQueue;
    const auto freshSweep = [&] {
        sweepQueue.reset();
        sweep = sweepList(folder);
        sweepSlots = std::make_unique<WorkerSlots>();
        sweepQueue = std::make_unique<TaskQueue>(*sweep, *sweepSlots, prompts);
    };
    const auto checkSwept = [&] {
        if (sweep->count() != kRows / 2)
            fail("the sweep left a qualifying row or took a staying one");
    };
    const Stats sweepNoFiles = measure(freshSweep, [&] { sweepQueue->RemoveTasks(2); });
    checkSwept();
    const Stats sweepFiles = measure(
        [&] {
            freshSweep();
            createSaveFiles(*sweep);
        },
        [&] { sweepQueue->RemoveTasks(2); });
    checkSwept();
    if (filesIn(folder) != 0)
        fail("the sweep left save files behind");
    printStats("save files absent", sweepNoFiles);
    printStats("save files present (4 KiB each, created before timing)", sweepFiles);

    // Where the sweep's time goes: the same removals with parts of the work left out.
    std::printf("\nwhere the sweep's time goes (same rows, same order of removal):\n");
    const Stats removeAtOnly = measure(freshSweep, [&] {
        for (int k = 0; k < kRows / 2; ++k)
            sweep->removeAt(k);
    });
    checkSwept();
    std::vector<TaskRow> bare;
    const auto freshBare = [&] {
        bare.clear();
        for (int i = 0; i < kRows; ++i)
            bare.push_back(makeRow(i, i % 2 == 0 ? state::kFailed : state::kFinished, 0, folder));
    };
    const Stats vectorErase = measure(freshBare, [&] {
        for (int k = 0; k < kRows / 2; ++k)
            bare.erase(bare.begin() + k);
    });
    std::vector<std::unique_ptr<TaskRow>> pointers;
    const Stats pointerErase = measure(
        [&] {
            pointers.clear();
            for (int i = 0; i < kRows; ++i)
                pointers.push_back(std::make_unique<TaskRow>(
                    makeRow(i, i % 2 == 0 ? state::kFailed : state::kFinished, 0, folder)));
        },
        [&] {
            for (int k = 0; k < kRows / 2; ++k)
                pointers.erase(pointers.begin() + k);
        });
    const Stats vectorCompact = measure(freshBare, [&] {
        std::erase_if(bare, [](const TaskRow &row) { return row.sub[kSubState] == state::kFailed; });
    });
    if (bare.size() != size_t(kRows / 2))
        fail("the compaction kept the wrong rows");
    // One signal pair per row, without moving any row: removing always the last row.
    const Stats signalsOnly = measure(freshSweep, [&] {
        for (int k = 0; k < kRows / 2; ++k)
            sweep->removeAt(sweep->count() - 1);
    });
    const Stats resetOnce = measure(freshSweep, [&] {
        sweep->clear(); // one reset signal pair for the whole change, as a batch removal could emit
    });
    const Stats statAbsent =
        measure([] {},
                [&] {
                    for (int i = 0; i < kRows; i += 2)
                        (void)QFile::exists(folder + QString::number(i) + QStringLiteral(".absent"));
                });
    freshSweep();
    const Stats unlinkPresent = measure([&] { createSaveFiles(*sweep); },
                                        [&] {
                                            for (int i = 0; i < sweep->count(); ++i) {
                                                if (sweep->subItem(i, kSubState) == state::kFailed)
                                                    QFile::remove(sweep->subItem(i, kSubSaveFile));
                                            }
                                        });
    // The whole sweep again over rows held by pointer.
    std::unique_ptr<PointerTaskList> pointerList;
    const auto freshPointerSweep = [&] {
        sweepQueue.reset();
        pointerList = sweepList<PointerTaskList>(folder);
        sweepSlots = std::make_unique<WorkerSlots>();
        sweepQueue = std::make_unique<TaskQueue>(*pointerList, *sweepSlots, prompts);
    };
    const Stats pointerSweepNoFiles = measure(freshPointerSweep, [&] { sweepQueue->RemoveTasks(2); });
    const Stats pointerSweepFiles = measure(
        [&] {
            freshPointerSweep();
            createSaveFiles(*pointerList);
        },
        [&] { sweepQueue->RemoveTasks(2); });
    if (pointerList->count() != kRows / 2 || filesIn(folder) != 0)
        fail("the sweep over rows held by pointer went wrong");
    sweepQueue.reset();
    pointerList.reset();

    printStats("TaskListModel::removeAt alone, 5,000 times", removeAtOnly);
    printStats("  of it: std::vector<TaskRow>::erase, 5,000 times", vectorErase);
    printStats("  of it: signals, removing the last row 5,000 times", signalsOnly);
    printStats("the same erases, rows held by pointer (8 bytes moved a row)", pointerErase);
    printStats("std::erase_if over the same rows (one pass)", vectorCompact);
    printStats("one model reset (begin/endResetModel) of 10,000 rows", resetOnce);
    printStats("QFile::exists on 5,000 absent files", statAbsent);
    printStats("QFile::remove of 5,000 present files", unlinkPresent);
    printStats("whole sweep, rows held by pointer, save files absent", pointerSweepNoFiles);
    printStats("whole sweep, rows held by pointer, save files present", pointerSweepFiles);
    std::printf("  sizeof(TaskRow) = %zu bytes, moved once per row behind each removed one\n",
                sizeof(TaskRow));

    // (c) Memory.
    std::printf("\nmemory of %d rows (mixed states, every cell its own string):\n", kRows);
    std::printf("  resident size growth (/proc/self/statm)   %7.2f MB  (%.0f bytes a row)\n", rssGrowth,
                rssGrowth * kMB / kRows);
    std::printf("  heap in use growth (mallinfo2)            %7.2f MB  (counts the row array's whole "
                "capacity, %zu rows)\n",
                heapGrowth, size_t(std::bit_ceil(unsigned(kRows))));
    std::printf("  estimate: rows %.2f MB + %lld string blocks %.2f MB = %.2f MB "
                "(of which UTF-16 text %.2f MB)\n",
                arrayMB, static_cast<long long>(seen.size()), double(blockBytes) / kMB, estimateMB,
                double(payloadBytes) / kMB);
    std::printf("  string blocks by cell, bytes a row:");
    static const char *const kCellNames[] = {"caption", "size", "done",    "percent", "status",  "address",
                                             "save",    "slot", "retries", "waited",  "pending", "state"};
    for (int c = 0; c <= kSubCount; ++c)
        std::printf(" %s %lld", kCellNames[c], static_cast<long long>(cellBlockBytes[c] / kRows));
    std::printf("\n");

    const bool tickMet = firstTick.median < kTickAimMs && steadyTick.median < kTickAimMs;
    const bool sweepMet = sweepNoFiles.median < kSweepAimMs && sweepFiles.median < kSweepAimMs;
    const bool memoryMet = rssGrowth < kListAimMB && estimateMB < kListAimMB;
    std::printf("\nverdict (on medians):\n");
    std::printf("  a tick under %.0f ms: %s (first %.3f ms, steady %.3f ms)\n", kTickAimMs, verdict(tickMet),
                firstTick.median, steadyTick.median);
    std::printf("  the sweep under %.0f ms: %s (files absent %.1f ms, present %.1f ms)\n", kSweepAimMs,
                verdict(sweepMet), sweepNoFiles.median, sweepFiles.median);
    std::printf("  the list under %.0f MB: %s (resident growth %.2f MB, estimate %.2f MB)\n", kListAimMB,
                verdict(memoryMet), rssGrowth, estimateMB);
    return 0;
}
