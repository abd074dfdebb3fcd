// download_bench URL FILE: one download through the program's own worker and row-update
// path, as a task row of the task list; prints bytes, seconds and peak memory.

#include "core/download/download_worker.h"
#include "core/download/task_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#include <sys/resource.h>

using namespace sorvane;

// Exit status 2 means wrong usage, 0 means the worker ended with kDownFinished, and 1 means any
// other result.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_bench URL FILE\n");
        return 2;
    }
    TaskListModel list;
    TaskRow row;
    row.caption = QFileInfo(QString::fromLocal8Bit(argv[2])).fileName();
    row.sub[kSubAddress] = QString::fromLocal8Bit(argv[1]);
    row.sub[kSubSaveFile] = QString::fromLocal8Bit(argv[2]);
    // The list holds just this one row, so the worker is given row index 0.
    list.append(row);
    int updates = 0;
    // Every dataChanged from the list counts as one row update, so the printout shows how often
    // the worker touched the row during the download.
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&updates] { ++updates; });

    QElapsedTimer timer;
    timer.start();
    int result = -1;
    auto *worker = new DownFile(list, 0, QString::fromLocal8Bit(argv[2]), false);
    // The Terminated handler stores the worker's result and ends exec, so the timer below stops
    // only once the worker has finished.
    QObject::connect(worker, &DownFile::Terminated, &app, [&result](DownFile *w) {
        result = w->DownResult;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    const double seconds = timer.nsecsElapsed() / 1e9;

    rusage usage{};
    // On Linux, ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    getrusage(RUSAGE_SELF, &usage);
    // Bytes are the file's size on disk after the run. For example, 10,485,760 bytes in 2.0 s
    // prints MiB/s 5.0.
    const qint64 bytes = QFileInfo(QString::fromLocal8Bit(argv[2])).size();
    std::printf(
        "result %d (%s), bytes %lld, seconds %.3f, MiB/s %.1f, peak memory %.1f MiB, row updates %d\n",
        result, qPrintable(list.subItem(0, kSubStatus)), static_cast<long long>(bytes), seconds,
        bytes / 1048576.0 / seconds, usage.ru_maxrss / 1024.0, updates);
    return result == kDownFinished ? 0 : 1;
}
