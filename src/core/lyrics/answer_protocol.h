#pragma once

#include "core/lyrics/match_batch.h"

#include <QStringList>

#include <optional>

// The protocol spoken with the lyrics service through its answer page: the request
// address, the id list the page leads the browser to, the row cells the program writes
// into and the retry links of failed rows.

namespace sorvane {

inline constexpr int kMaxMatchFiles = 50;

inline const QString kAudioFileFilter = QStringLiteral(
    "音频文件(*.mp3;*.wma;*.rm;*.mid)|*.mp3;*.wma;*.rm;*.mid|mp3文件(*.mp3)|*.mp3|wma文件(*.wma)|*.wma|"
    "rm文件(*.rm)|*.rm|所有文件(*.*)|*.*");

namespace cell {
inline const QString kDone = QStringLiteral("√");
inline const QString kNoLyrics = QStringLiteral("暂无");
inline const QString kUserCancelled = QStringLiteral("用户取消");
inline const QString kExists = QStringLiteral("已存在");
QString Failure(int row);
} // namespace cell

struct ChosenFiles
{
    QString currentDir;
    QStringList names;
};

// The folder is the first path up to its last separator; each name is its path with
// that many characters (and a separator left over) taken off.
ChosenFiles SplitChosenFiles(const QStringList &paths);

// "?lrckey=" and every name followed by "||". Each name is percent-encoded from its
// GB18030 bytes, so "#", "&", "+" and "%" in a name cannot cut or shift the list.
QString BuildMatchQuery(const QStringList &names);
QString MatchRequestAddress(const QString &host, const QStringList &names);
QString LyricsDownloadAddress(const QString &host, const QString &lrcId);

// Stores the ids of a "qavot://" address into the rows in order. The text after the
// last "|" (the "/" the browser appends) is not an id. False when the address is no id
// list or names no row at all.
bool StoreLyricsIds(const QString &address, QList<TItem> &items);

// The row of a "downlrc://N/" address; nothing when N is no decimal number or no row.
std::optional<int> RetryRow(const QString &address, int rowCount);

// The lyrics file beside the audio file: its base name with ".lrc". A name without a
// "." keeps the whole name as its base.
QString LyricsPathFor(const QString &currentDir, const QString &fileName);

// The statement that replaces a row cell's content in the shown answer page.
QString RowCellScript(int row, const QString &html);

} // namespace sorvane
