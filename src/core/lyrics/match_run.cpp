/*
 * Drives one lyrics match over a batch, row by row, through the MatchRunView the window
 * implements. It also words the message shown when the run ends.
 */
#include "core/lyrics/match_run.h"

#include "core/lyrics/answer_protocol.h"
#include "core/util/text_utils.h"

#include <QFileInfo>

namespace sorvane {

int RunLyricsMatch(MatchBatch batch, const QString &lrcHost, MatchRunView &view)
{
    int failures = 0;
    // Bounded by both FileCount and the rows present, so a count larger than Items never reads
    // past the end.
    for (int i = 0; i < batch.FileCount && i < batch.Items.size(); ++i) {
        view.processEvents();
        // Progress is 1-based: the first row shows 1.
        view.setProgress(i + 1);
        const TItem &item = batch.Items[i];
        if (TrimText(item.LrcId).isEmpty()) {
            view.setRowCell(i, cell::kNoLyrics);
            continue;
        }
        const QString path = LyricsPathFor(batch.CurrentDir, item.FileName);
        const bool exists = QFileInfo::exists(path);
        // The policy is read anew for each row, so a change made in the menu during the run
        // applies from the next row. The existence check matters only to Ask and Skip.
        switch (view.overwritePolicy()) {
        case MatchRunView::Policy::Ask:
            if (exists && !view.askOverwrite()) {
                view.setRowCell(i, cell::kUserCancelled);
                continue;
            }
            break;
        case MatchRunView::Policy::Skip:
            if (exists) {
                view.setRowCell(i, cell::kExists);
                continue;
            }
            break;
        case MatchRunView::Policy::Overwrite:
            break;
        }
        if (view.fetch(LyricsDownloadAddress(lrcHost, item.LrcId), path)) {
            view.setRowCell(i, cell::kDone);
        } else {
            // The path is recorded before the cell shows the retry link, which RetryRow later maps
            // back to this row.
            view.rowFailed(i, path);
            view.setRowCell(i, cell::Failure(i));
            ++failures;
        }
    }
    return failures;
}

QString MatchClosingMessage(int failures)
{
    if (failures == 0)
        return QStringLiteral("歌词配对完毕,谢谢使用");
    return QStringLiteral("歌词配对完毕.\r\n") + QString::number(failures) +
           QStringLiteral("首失败,点击\"手动\"重试下载.");
}

} // namespace sorvane
