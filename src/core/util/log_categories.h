#pragma once

#include <QLoggingCategory>

// One logging category per subsystem. A failure the user sees only as a short message (or
// not at all) is logged here with its reason, so that "下载出错" can be traced to a
// refused connection or a full disk. Enable the debug level with QT_LOGGING_RULES.

namespace sorvane {

Q_DECLARE_LOGGING_CATEGORY(lcFiles)    // sorvane.files: atomic writes, the data folder, documents opened
Q_DECLARE_LOGGING_CATEGORY(lcNet)      // sorvane.net: HTTP transfers
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // sorvane.settings: the settings file
Q_DECLARE_LOGGING_CATEGORY(lcLyrics)   // sorvane.lyrics: the match request, run and fetch
Q_DECLARE_LOGGING_CATEGORY(lcSearch)   // sorvane.search: engines and result pages
Q_DECLARE_LOGGING_CATEGORY(lcDownload) // sorvane.download: tasks, workers, the task list
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)  // sorvane.browser: the embedded browser
Q_DECLARE_LOGGING_CATEGORY(lcHandoff)  // sorvane.handoff: download managers

} // namespace sorvane
