#pragma once

#include <QString>
#include <QStringList>

// Small text and path helpers shared by the file formats and page readers. Their
// behaviour at the edges (nothing found, empty pieces, a trailing separator) is relied on
// by the task list file, the lyrics id list and the search page rules, so keep it exact.
// All of them are plain functions without state and may be called from any thread.

namespace sorvane {

enum SpecialDir { kProgramDir = 0, kTempDir = 1, kSystemDir = 2, kWindowsDir = 3 };

// Folder by code: 0 the program's folder, 1 the temporary folder (both with a trailing
// separator), 2 and 3 the program's per-user writable folder (no trailing separator).
// Any other code leaves path untouched.
void GetSpecialDir(int code, QString &path);

// Replaces the first occurrence of find; when find is empty or absent the replacement
// goes in front of the text.
QString ReplaceFirst(QString text, const QString &find, const QString &replacement);

// For a one-character needle: the 1-based position of its last occurrence, -1 when it
// does not occur, is empty or the text is empty.
int LastPos(const QString &needle, const QString &text);

// Splits at every separator: empty pieces between separators are kept, a trailing
// separator adds no empty last piece, an empty separator never matches.
void SplitText(QString text, const QString &separator, QStringList &list);

// Removes leading and trailing characters of code 32 or below, and nothing else (the
// full-width blank stays, unlike QString::trimmed).
QString TrimText(const QString &text);

// Appends the native separator unless the path is empty or already ends with one.
QString WithTrailingSeparator(const QString &path);

} // namespace sorvane
