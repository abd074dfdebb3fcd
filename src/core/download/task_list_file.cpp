#include "core/download/task_list_file.h"

#include "core/download/task_list.h"
#include "core/download/worker_slots.h"
#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/log_categories.h"

#include <QFile>

#include <array>

namespace sorvane {

namespace {

const QString kSeparator = QStringLiteral("#Qavot#");
constexpr int kFields = 12;

// As SplitText cuts a line, but only as far as the fields a row takes: every piece before
// a separator counts, the text after the last one only when it is not empty.
int splitFields(QStringView line, std::array<QStringView, kFields> &fields)
{
    int count = 0;
    qsizetype from = 0;
    while (count < kFields) {
        const qsizetype at = line.indexOf(kSeparator, from);
        if (at < 0) {
            if (from < line.size())
                fields[size_t(count++)] = line.sliced(from);
            break;
        }
        fields[size_t(count++)] = line.sliced(from, at - from);
        from = at + kSeparator.size();
    }
    return count;
}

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
    // A line at a time, its fields views into it until a row takes its own copies: a large
    // list costs its bytes and its rows, not a second copy of the whole text.
    const QList<QByteArrayView> lines = SplitFileLines(QByteArrayView(bytes));
    slots.resize(int(lines.size()));
    Gb18030Decoder decoder;
    std::array<QStringView, kFields> fields;
    // Rows repeat the same few states, codes and figures column by column; sharing the
    // text of the row above spares a copy of each.
    std::array<QString, kFields> above;
    for (const QByteArrayView lineBytes : lines) {
        const QString line = decoder.decode(lineBytes);
        if (splitFields(line, fields) < kFields)
            continue;
        for (size_t i = 0; i < size_t(kFields); ++i) {
            if (fields[i] != above[i])
                above[i] = fields[i].toString();
        }
        TaskRow row;
        row.caption = above[0];
        for (int i = 0; i < kSubCount; ++i)
            row.sub[size_t(i)] = above[size_t(i) + 1];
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
