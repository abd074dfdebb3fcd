#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSaveFile;

namespace sorvane {

// A file that exists and whose owner may not write it: read-only for the program, as it
// would be for any user, root included.
bool IsReadOnlyFile(const QString &path);

// Opens a QSaveFile for writing the way a direct write would succeed or fail: a missing
// folder or a read-only target fails (even for root), and nothing is left behind. The file
// is unbuffered, so a write that does not reach the disk (a full one) fails at once.
// Failures are logged; error gets the reason.
bool OpenForAtomicWrite(QSaveFile &file, QString *error = nullptr);

// Puts a file opened by OpenForAtomicWrite in place of its target. On failure the target is
// as it was, nothing is left beside it, and the reason is logged and put in error. A write
// that failed before must have been cancelled (QSaveFile::cancelWriting), which makes this
// fail too.
bool CommitAtomicWrite(QSaveFile &file, QString *error = nullptr);

// Writes the whole content beside the target, then renames it over the target, so that
// a crash or a full disk leaves either the old file or the new one, never a torn one.
// On failure the old file is untouched and nothing is left beside it.
bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr);

// A file written beside its target and renamed over it, as WriteFileAtomically does, for
// many small files in a row. It is synced to the disk before the rename only when it
// replaces a file: the rename is what keeps an old file safe, and it must not put a name
// on data that a crash could still lose. A new file has no old one to lose; a crash right
// after it could leave it short, so a run of them ends with SyncFileSystemOf, one sync for
// the lot instead of one per file. Unbuffered, so a full disk fails the write at once.
// The target's permissions are kept; a new file gets the usual ones (umask applies).
class ReplacingFile
{
public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Fails like a direct write would: a missing folder, a read-only target (even for root).
    bool open(QString *error = nullptr);
    bool write(const char *data, qint64 size, QString *error = nullptr);
    // On failure the target is as it was and nothing is left beside it.
    bool commit(QString *error = nullptr);
    // Drops what was written; the target stays as it was.
    void cancel();

private:
    QString m_target;
    QString m_temporary;
    int m_fd = -1;
};

// Makes everything written to the file system that holds path durable (syncfs).
void SyncFileSystemOf(const QString &path);

// Removes what an interrupted atomic write of one of the targets left in dir: the file
// beside the target ("<target>.XXXXXX") that never got renamed over it. Gives how many
// went. Nothing else of the folder is touched.
int RemoveStaleTemporaries(const QString &dir, const QStringList &targets);

} // namespace sorvane
