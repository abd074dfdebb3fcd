#pragma once

#include "core/lyrics/match_batch.h"

namespace sorvane {

// What the match run needs of the window: the answer page's row cells, the overwrite
// question, the policy ticked in the settings menu when a row is reached, the progress
// bar, the fetch and a chance for the window's events to run between rows.
class MatchRunView
{
public:
    virtual ~MatchRunView() = default;
    virtual void processEvents() = 0;
    virtual void setProgress(int position) = 0;
    virtual void setRowCell(int row, const QString &html) = 0;
    enum class Policy { Overwrite, Ask, Skip };
    virtual Policy overwritePolicy() = 0;
    virtual bool askOverwrite() = 0; // "文件已经存在是否覆盖?"
    virtual bool fetch(const QString &address, const QString &path) = 0;
    // A row whose fetch failed, with the lyrics file it was meant for, for its retry link.
    virtual void rowFailed(int row, const QString &path) = 0;
};

// Fetches every row's lyrics in order, beside its audio file, applying the overwrite
// policy, and marks each row's cell. Returns the number of failed fetches. The window's
// events run between rows and during each fetch, so the run works on its own copy of the
// batch: nothing they do can pull a row from under it.
int RunLyricsMatch(MatchBatch batch, const QString &lrcHost, MatchRunView &view);

// The message shown when the run has ended.
QString MatchClosingMessage(int failures);

} // namespace sorvane
