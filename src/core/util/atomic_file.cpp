#include "core/util/atomic_file.h"

#include "core/util/log_categories.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace sorvane {

bool IsReadOnlyFile(const QString &path)
{
    // Owner bits, not the effective user's: root may write anything.
    return QFile::exists(path) && !(QFile::permissions(path) & QFileDevice::WriteOwner);
}

bool OpenForAtomicWrite(QSaveFile &file, QString *error)
{
    QString reason;
    // QSaveFile opens a nameless temporary file even without a target; the failure would
    // come only at commit, after the caller has done its work.
    if (file.fileName().isEmpty()) {
        reason = QStringLiteral("no file name");
    } else if (IsReadOnlyFile(file.fileName())) {
        // A read-only target must fail like a direct write would, not be replaced behind
        // the user's back through the folder's write permission.
        reason = QStringLiteral("the file is read-only");
    } else {
        file.setDirectWriteFallback(false);
        // Unbuffered, so that every write reaches the file system at once and reports its
        // own failure: Qt 6.4's commit() drops the error of the final flush of its buffer,
        // and on a full disk would rename a short or empty file over the old one and call
        // that a success.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return true;
        reason = file.errorString();
    }
    qCWarning(lcFiles).noquote() << "cannot write" << file.fileName() << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

bool CommitAtomicWrite(QSaveFile &file, QString *error)
{
    // commit() flushes too but would not say if that failed. An unbuffered file has nothing
    // left to flush; the checked flush keeps it so should that ever change.
    QString reason;
    if (!file.flush()) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (file.commit()) {
        return true;
    } else {
        reason = file.errorString();
    }
    qCWarning(lcFiles).noquote() << "cannot write" << file.fileName() << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!OpenForAtomicWrite(file, error))
        return false;
    if (file.write(content) != content.size()) {
        // The reason first: cancelling replaces it with its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        qCWarning(lcFiles).noquote() << "cannot write" << path << "-" << reason;
        if (error)
            *error = reason;
        return false;
    }
    return CommitAtomicWrite(file, error);
}

int RemoveStaleTemporaries(const QString &dir, const QStringList &targets)
{
    int removed = 0;
    const QDir folder(dir);
    for (const QString &target : targets) {
        // Qt's temporary names are the target, a dot and six letters or digits.
        const QStringList stale =
            folder.entryList({target + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
        for (const QString &name : stale) {
            const QString tail = name.mid(target.size() + 1);
            const bool ours = std::all_of(tail.cbegin(), tail.cend(),
                                          [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
            if (!ours)
                continue;
            if (QFile::remove(folder.filePath(name)))
                ++removed;
            else
                qCWarning(lcFiles) << "cannot remove the stale temporary file" << folder.filePath(name);
        }
    }
    return removed;
}

} // namespace sorvane
