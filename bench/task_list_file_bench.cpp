// task_list_file_bench: reading the task list file, which grows with years of downloads.
// A list of 1,000,000 rows (or the count given as the first argument) must load in under
// 3 s, and the memory the load needs beyond the rows it keeps must stay under 4x the
// file's size: both grow with the file, never faster. Then a list of 10,000 rows, loaded
// and saved as every start and exit does. Prints the figures and a verdict; exits 1 when
// an aim is missed.

#include "core/download/task_list.h"
#include "core/download/task_list_file.h"
#include "core/download/worker_slots.h"
#include "core/util/encoding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace sorvane;

namespace {

constexpr int kBigRows = 1000000;
constexpr int kSmallRows = 10000;
constexpr double kLoadAimSeconds = 3.0;
constexpr double kMemoryAimTimesFile = 4.0;
constexpr double kMB = 1024.0 * 1024.0;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "task_list_file_bench: %s\n", what);
    std::exit(2);
}

// From /proc/self/status, in bytes; VmHWM is the peak since the last reset.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Rows as a finished download leaves them, GBK names and all, every row distinct. Written
// in pieces so the file never sits whole in this program's memory before the load.
void writeList(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the task list");
    const QByteArray name = EncodeGb18030(QStringLiteral("晴天-周杰伦"));
    const QByteArray done = EncodeGb18030(QStringLiteral("完成"));
    const QByteArray sep = "#Qavot#";
    QByteArray chunk;
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray size = QByteArray::number(3000000 + (i * 7919) % 5000000);
        chunk += name + n + ".mp3" + sep + size + sep + size + sep + "100 %" + sep + done + sep +
                 "http://127.0.0.1:8760/Dravik/song/" + n + ".mp3" + sep + "/home/user/Music/" + name + n +
                 ".mp3" + sep + "0" + sep + "1" + sep + "0" + sep + "0" + sep + "2" + sep + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

struct LoadFigures
{
    double seconds = 0;
    double peakGrowth = 0; // bytes above the start, at the highest point
    double kept = 0;       // bytes above the start once the load returned
    int rows = 0;
};

LoadFigures load(const QString &path, TaskListModel &list, WorkerSlots &slots)
{
    const bool peakReset = resetPeak();
    const qint64 before = statusBytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    if (!LoadTaskList(path, list, slots))
        fail("cannot load the task list");
    LoadFigures f;
    f.seconds = double(timer.nsecsElapsed()) / 1e9;
    f.kept = double(statusBytes("VmRSS:") - before);
    f.peakGrowth = peakReset ? double(statusBytes("VmHWM:") - before) : -1;
    f.rows = list.count();
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int bigRows = argc > 1 ? std::atoi(argv[1]) : kBigRows;
    QTemporaryDir temp;
    if (!temp.isValid() || bigRows <= 0)
        fail("no temporary folder, or no rows asked for");
    bool ok = true;

    const QString bigPath = temp.filePath(QStringLiteral("big.qavot"));
    writeList(bigPath, bigRows);
    const double fileBytes = double(QFileInfo(bigPath).size());
    {
        auto list = std::make_unique<TaskListModel>();
        WorkerSlots slots;
        const LoadFigures f = load(bigPath, *list, slots);
        if (f.rows != bigRows)
            fail("rows lost on the way");
        const double working = f.peakGrowth - f.kept;
        std::printf("load %d rows, file %.1f MB: %.2f s (aim < %.1f s)\n", f.rows, fileBytes / kMB, f.seconds,
                    kLoadAimSeconds);
        if (f.peakGrowth < 0) {
            std::printf("  peak memory: unknown (no /proc/self/clear_refs)\n");
        } else {
            std::printf("  rows kept %.1f MB (%.2fx the file), peak %.1f MB, needed for the load beyond the "
                        "rows %.1f MB = %.2fx the file (aim < %.1fx)\n",
                        f.kept / kMB, f.kept / fileBytes, f.peakGrowth / kMB, working / kMB,
                        working / fileBytes, kMemoryAimTimesFile);
            ok = ok && working < kMemoryAimTimesFile * fileBytes;
        }
        ok = ok && f.seconds < kLoadAimSeconds;
    }
    QFile::remove(bigPath);

    const QString smallPath = temp.filePath(QStringLiteral("DefaultList.qavot"));
    writeList(smallPath, kSmallRows);
    TaskListModel list;
    WorkerSlots slots;
    const LoadFigures f = load(smallPath, list, slots);
    QElapsedTimer timer;
    timer.start();
    if (!SaveTaskList(list, smallPath))
        fail("cannot save the task list");
    const double saveMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("load %d rows: %.1f ms; save them: %.1f ms (file %.2f MB)\n", f.rows, f.seconds * 1e3, saveMs,
                double(QFileInfo(smallPath).size()) / kMB);

    std::printf("%s\n", ok ? "verdict: PASS" : "verdict: FAIL");
    return ok ? 0 : 1;
}
