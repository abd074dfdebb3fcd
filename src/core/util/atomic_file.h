#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace sorvane {

// A file that exists and whose owner may not write it: read-only for the program, as it
// would be for any user, root included.
bool IsReadOnlyFile(const QString &path);

// Opens a QSaveFile for writing the way a direct write would succeed or fail: a missing
// folder or a read-only target fails (even for root), and nothing is left behind.
bool OpenForAtomicWrite(QSaveFile &file);

// Writes the whole content beside the target, then renames it over the target, so that
// a crash or a full disk leaves either the old file or the new one, never a torn one.
// On failure the old file is untouched and nothing is left beside it.
bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr);

} // namespace sorvane
