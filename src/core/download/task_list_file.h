#pragma once

#include <QString>

// The task list file carries the task rows from one run to the next: one row a line,
// CR LF, twelve fields each followed by "#Qavot#" (the caption, sub-items 0 to 9, then
// the state, always written as "2"), in GB18030, which reads every GBK file an older
// version wrote unchanged.

namespace sorvane {

class TaskList;
class WorkerSlots;

inline const QString kTaskListFileName = QStringLiteral("DefaultList.qavot");

// Appends the file's rows to the list; false when there is no file, or when it cannot be
// opened (logged with the reason). Lines with fewer than twelve fields are skipped. The
// slot table is sized to the number of lines.
bool LoadTaskList(const QString &path, TaskList &list, WorkerSlots &slots);

// Writes every row, marking running rows "用户终止" in the list itself first; an empty list
// is an empty file. Written beside the old file and renamed over it, so a crash or a full
// disk never loses the old list. False only when the write failed (the reason is logged).
bool SaveTaskList(TaskList &list, const QString &path);

} // namespace sorvane
