#pragma once

#include <QByteArray>
#include <QString>

namespace sorvane {

// Writes the whole content beside the target, then renames it over the target, so that
// a crash or a full disk leaves either the old file or the new one, never a torn one.
// On failure the old file is untouched and nothing is left beside it.
bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error = nullptr);

} // namespace sorvane
