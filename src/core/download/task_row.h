#pragma once

#include <QString>

#include <array>

// A download task is one row of the task list, and the row's texts are the task's whole
// state: every part of the download manager reads and writes them by sub-item index.

namespace sorvane {

enum TaskSub : int {
    kSubTotalSize = 0,    // total size in bytes, as the first request announced it
    kSubDone = 1,         // bytes of the file done so far
    kSubPercent = 2,      // "N %"
    kSubStatus = 3,       // status text
    kSubAddress = 4,      // download address
    kSubSaveFile = 5,     // save file
    kSubSlot = 6,         // worker slot of the last start
    kSubRetries = 7,      // automatic retries started so far
    kSubWaited = 8,       // seconds waited in the current retry countdown
    kSubRetryPending = 9, // "1" while a failed download waits for its retry
    kSubState = 10,       // state code, below
    kSubCount = 11
};

namespace state {
inline const QString kAdded = QStringLiteral("0");
inline const QString kRunning = QStringLiteral("1");
inline const QString kStopped = QStringLiteral("2");
inline const QString kFinished = QStringLiteral("3");
inline const QString kGivenUp = QStringLiteral("4");
inline const QString kFailed = QStringLiteral("5");
inline const QString kCannotCreate = QStringLiteral("6");
} // namespace state

namespace status {
inline const QString kResolving = QStringLiteral("解析...");
inline const QString kConnecting = QStringLiteral("连接...");
inline const QString kTransferring = QStringLiteral("下载中...");
inline const QString kDone = QStringLiteral("完成");
inline const QString kCannotCreate = QStringLiteral("无法建立文件");
inline const QString kError = QStringLiteral("下载出错");
inline const QString kUserStopped = QStringLiteral("用户终止");
inline const QString kGivenUpText = QStringLiteral("无法下载.");
} // namespace status

// State icons: indexes into the program's image list.
enum StateIcon : int {
    kIconPaused = 3,  // stopped by the user
    kIconRunning = 6, // a green arrow down
    kIconFailed = 9,  // a red stop sign
    kIconFinished = 10,
    kIconBadAddress = 12, // search result whose address failed the check
    kIconReady = 13,      // added, or anything else
};

int StateIconFor(const QString &stateCode);

using TaskId = quint64;

struct TaskRow
{
    TaskId id = 0; // stable for the row's life; updates name rows by it, never by position
    QString caption;
    std::array<QString, kSubCount> sub;
    int stateIcon = kIconReady;
};

} // namespace sorvane
