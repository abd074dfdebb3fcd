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

// Removes what an interrupted atomic write of one of the targets left in dir: the file
// beside the target ("<target>.XXXXXX") that never got renamed over it. Gives how many
// went. Nothing else of the folder is touched.
int RemoveStaleTemporaries(const QString &dir, const QStringList &targets);

} // namespace sorvane
