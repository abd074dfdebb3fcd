#include "core/download/task_list_file.h"

#include "core/download/task_list.h"
#include "core/download/worker_slots.h"
#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/log_categories.h"

#include <QFile>

#include <array>
#include <cstring>

namespace sorvane {

namespace {

const QString kSeparator = QStringLiteral("#Qavot#");
// The separator is ASCII and starts with a byte that no GB18030 sequence holds after its
// first byte, so the fields of a line can be cut before the line is decoded.
constexpr QByteArrayView kSeparatorBytes("#Qavot#");
constexpr int kFields = 12;
// Rows handed to the list at a time: few changes for a view, little memory held aside.
constexpr size_t kAppendBatch = 4096;

// As SplitText cuts a line, but only as far as the fields a row takes: every piece before
// a separator counts, the text after the last one only when it is not empty.
int splitFields(QByteArrayView line, std::array<QByteArrayView, kFields> &fields)
{
    int count = 0;
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *from = begin;
    const char *p = begin;
    while (count < kFields) {
        // '#' is rare in a row; memchr finds each candidate at memory speed.
        const auto *hash =
            static_cast<const char *>(p < end ? std::memchr(p, '#', size_t(end - p)) : nullptr);
        if (!hash) {
            if (from < end)
                fields[size_t(count++)] = QByteArrayView(from, end);
            break;
        }
        if (end - hash >= kSeparatorBytes.size() &&
            std::memcmp(hash, kSeparatorBytes.data(), size_t(kSeparatorBytes.size())) == 0) {
            fields[size_t(count++)] = QByteArrayView(from, hash);
            from = p = hash + kSeparatorBytes.size();
        } else {
            p = hash + 1;
        }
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
    std::array<QByteArrayView, kFields> fields;
    // Rows repeat the same few states, codes and figures column by column: a field with
    // the bytes of the row above shares its text, decoded once, and spares a copy.
    std::array<QByteArrayView, kFields> aboveBytes;
    std::array<QString, kFields> above;
    std::vector<TaskRow> batch;
    batch.reserve(std::min(kAppendBatch, size_t(lines.size())));
    for (const QByteArrayView line : lines) {
        if (splitFields(line, fields) < kFields)
            continue;
        for (size_t i = 0; i < size_t(kFields); ++i) {
            if (fields[i] != aboveBytes[i]) {
                above[i] = decoder.decode(fields[i]);
                aboveBytes[i] = fields[i];
            }
        }
        TaskRow row;
        row.caption = above[0];
        for (int i = 0; i < kSubCount; ++i)
            row.sub[size_t(i)] = above[size_t(i) + 1];
        row.stateIcon = kIconReady;
        batch.push_back(std::move(row));
        if (batch.size() == kAppendBatch) {
            list.appendRows(std::move(batch));
            batch.clear();
            batch.reserve(kAppendBatch);
        }
    }
    list.appendRows(std::move(batch));
    return true;
}

bool SaveTaskList(TaskList &list, const QString &path)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(list.count()) * 192);
    const auto field = [&bytes](QStringView text) {
        AppendGb18030(bytes, text);
        bytes.append(kSeparatorBytes);
    };
    for (int i = 0; i < list.count(); ++i) {
        if (list.subItem(i, kSubState) == state::kRunning)
            list.setSubItem(i, kSubStatus, status::kUserStopped);
        const TaskRow &row = list.rowAt(i);
        field(row.caption);
        for (int s = 0; s <= kSubRetryPending; ++s)
            field(row.sub[size_t(s)]);
        field(state::kStopped);
        bytes.append("\r\n");
    }
    QString reason;
    if (!WriteFileAtomically(path, bytes, &reason)) {
        qCWarning(lcDownload).noquote() << "cannot save the task list" << path << "-" << reason;
        return false;
    }
    return true;
}

} // namespace sorvane
