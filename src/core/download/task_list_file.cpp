#include "core/download/task_list_file.h"

#include "core/download/task_list.h"
#include "core/download/worker_slots.h"
#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QFile>

namespace sorvane {

namespace {

const QString kSeparator = QStringLiteral("#Qavot#");
constexpr int kFields = 12;

} // namespace

bool LoadTaskList(const QString &path, TaskList &list, WorkerSlots &slots)
{
    QFile file(path);
    // No file is the first run, not a failure worth a word.
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDownload).noquote() << "cannot read the task list" << path << "-" << file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The rows read before the error still load.
    if (file.error() != QFileDevice::NoError)
        qCWarning(lcDownload).noquote()
            << "cannot read all of the task list" << path << "-" << file.errorString();
    QString text = DecodeGb18030(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    slots.resize(int(lines.size()));
    QStringList fields;
    for (const QString &line : lines) {
        SplitText(line, kSeparator, fields);
        if (fields.size() < kFields)
            continue;
        TaskRow row;
        row.caption = fields[0];
        for (int i = 0; i < kSubCount; ++i)
            row.sub[size_t(i)] = fields[i + 1];
        row.stateIcon = kIconReady;
        list.append(std::move(row));
    }
    return true;
}

bool SaveTaskList(TaskList &list, const QString &path)
{
    QString text;
    for (int i = 0; i < list.count(); ++i) {
        if (list.subItem(i, kSubState) == state::kRunning)
            list.setSubItem(i, kSubStatus, status::kUserStopped);
        const TaskRow &row = list.rowAt(i);
        text += row.caption + kSeparator;
        for (int s = 0; s <= kSubRetryPending; ++s)
            text += row.sub[size_t(s)] + kSeparator;
        text += state::kStopped + kSeparator + QStringLiteral("\r\n");
    }
    QString reason;
    if (!WriteFileAtomically(path, EncodeGb18030(text), &reason)) {
        qCWarning(lcDownload).noquote() << "cannot save the task list" << path << "-" << reason;
        return false;
    }
    return true;
}

} // namespace sorvane
