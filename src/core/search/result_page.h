#pragma once

#include "core/search/page_element.h"
#include "core/settings/settings.h"

#include <QList>
#include <QString>

#include <optional>

// Reading an engine's result page: each engine's rule walks the page's elements in
// document order and gives the songs it recognises as result rows. The rules are pure:
// the same elements always give the same rows, so they run on saved pages in tests.

namespace sorvane {

// The song being assembled while a page is read. One value lives for the whole page and
// is never cleared: a field a song does not set keeps what an earlier song of the page
// set, as the engines' pages leave fields out when they repeat.
struct TMusic
{
    QString SongName;
    QString Url;
    QString SongType;
    QString Album;
    QString Singer;
};

// State icons of search result rows: indexes into the program's image list.
enum ResultIcon : int { kResultIconOther = 0, kResultIconWma = 1, kResultIconRm = 2 };

// One row of the result list: caption the song name, then singer, album, type and
// address. Type and address are lower case (ASCII letters only).
struct ResultRow
{
    QString SongName;
    QString Singer;
    QString Album;
    QString SongType;
    QString Url;
    int Icon = kResultIconOther;

    bool operator==(const ResultRow &) const = default;
};

// The text after the last ".", or the whole text when it has none.
QString LastDotTail(const QString &text);

// Whether a completed document is a result page of the engine: its address carries the
// engine's marker. Before any search (no engine) every document is.
bool IsEnginePage(const QString &serverName, const TSiteHosts &hosts, const QString &address);

// The row for a song, or nothing when its address is empty (after trimming) or holds
// the blocked prefix.
std::optional<ResultRow> MakeResultRow(const TMusic &music, const QString &blockPrefix);

// Every row the engine's rule finds on the page, in page order. An engine the program
// does not know finds nothing.
QList<ResultRow> ReadResultPage(const QString &serverName, const QList<DomElement> &elements,
                                const TSiteHosts &hosts);

// The progress bar while a result page loads: its new maximum and position. The bar
// never moves back.
struct ProgressBarState
{
    int maximum = 100;
    int position = 0;
};
ProgressBarState SearchProgress(ProgressBarState bar, int progress, int maximum);

// The width of the address column: 6 pixels for every byte of the longest address, as
// the program's page code counts them.
int AddressColumnWidth(const QList<ResultRow> &rows);

} // namespace sorvane
