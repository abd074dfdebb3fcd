#pragma once

#include <QString>

namespace sorvane {

// The folder that holds the settings and the task list: "data" in the program's folder,
// created with its parents. When that folder cannot be created or written (a system-wide
// install), the per-user $XDG_DATA_HOME/sorvane/data is used instead, so that settings
// are never silently lost. The result ends with the native separator.
QString ResolveDataDir(const QString &programDir);

// $XDG_DATA_HOME/sorvane (default ~/.local/share/sorvane), without creating it.
QString UserDataDir();

} // namespace sorvane
