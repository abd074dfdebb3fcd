/*
 * Defines the categories declared in the header; each logs info and above by default, so debug
 * messages appear only when QT_LOGGING_RULES enables them.
 */
#include "core/util/log_categories.h"

namespace sorvane {

Q_LOGGING_CATEGORY(lcFiles, "sorvane.files", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "sorvane.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "sorvane.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLyrics, "sorvane.lyrics", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSearch, "sorvane.search", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDownload, "sorvane.download", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBrowser, "sorvane.browser", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHandoff, "sorvane.handoff", QtInfoMsg)

} // namespace sorvane
