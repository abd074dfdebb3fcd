#pragma once

#include <QList>
#include <QString>

namespace sorvane {

// One chosen audio file of a lyrics match.
struct TItem
{
    QString FileName; // with its extension, without the folder
    QString LrcId;    // delivered by the answer page; empty when the service has none
    QString LrcPath;  // set only when this row's fetch failed, for the manual retry
};

// The files of one lyrics match, from the choice of files to the next choice. The row
// number (index into Items) names the row in the answer page and in its retry links.
struct MatchBatch
{
    QList<TItem> Items;
    QString CurrentDir; // the files' folder, with its trailing separator
    int FileCount = 0;
    bool PageComplete = false; // the lyrics browser finished a document since the request
};

} // namespace sorvane
