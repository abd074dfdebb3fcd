/*
 * Turns the elements of a shown result page into result rows, one rule per engine, and works out
 * the progress bar and the address column width. ReadResultPage picks the rule by engine key and
 * hands each element, in order, to a PageReader. Its single TMusic gathers fields across elements,
 * and whenever a rule meets the element that completes a song it calls add. Rows therefore come in
 * the order of their completing elements.
 */
#include "core/search/result_page.h"

#include "core/search/search_engines.h"
#include "core/util/encoding.h"
#include "core/util/numbers.h"
#include "core/util/text_utils.h"

namespace sorvane {

namespace {

const QString kBaiduMarker = QStringLiteral("请点击左键！来源网址：");
const QString kBaiduNotice = QStringLiteral("请参照百度权利声明使用");
const QString kYisouMarker = QStringLiteral("来源网址：");
const QString kYisouNotice = QStringLiteral("请注意：此内容可能受到版权保护");

// Only A to Z are lowered; Chinese text, accented letters and everything else pass through
// unchanged, so "MP3" becomes "mp3".
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// The rules add a row wherever the page completes a song; this collects them.
struct PageReader
{
    QString blockPrefix;
    TMusic music;
    QList<ResultRow> rows;

    // A rejected song adds no row, yet music keeps its fields for the songs that follow.
    void add()
    {
        if (std::optional<ResultRow> row = MakeResultRow(music, blockPrefix))
            rows.append(std::move(*row));
    }

    // A Baidu song is one element: its title carries the marker and the address, and its text
    // reads "song - singer - album". With fewer pieces, the missing fields keep what an earlier
    // song set.
    void baidu(const DomElement &e)
    {
        if (!e.title.contains(kBaiduMarker))
            return;
        QStringList pieces;
        SplitText(e.innerText, QStringLiteral("-"), pieces);
        if (pieces.isEmpty())
            return;
        music.SongName = TrimText(pieces[0]);
        if (pieces.size() >= 2)
            music.Singer = TrimText(pieces[1]);
        if (pieces.size() >= 3)
            music.Album = TrimText(pieces[2]);
        music.Url =
            TrimText(ReplaceFirst(ReplaceFirst(e.title, kBaiduMarker, QString()), kBaiduNotice, QString()));
        music.SongType = LastDotTail(music.Url);
        add();
    }

    // Yisou spreads a song over several elements: a titled one sets name and address, then links
    // into search.html?p= set the album, and the singer link finishes the song.
    void yisou(const DomElement &e)
    {
        if (e.title.contains(kYisouMarker)) {
            music.SongName = e.innerText;
            music.Url = TrimText(
                ReplaceFirst(ReplaceFirst(e.title, kYisouMarker, QString()), kYisouNotice, QString()));
            music.SongType = LastDotTail(music.Url);
        }
        if (e.tagName == QLatin1String("A") && e.href.contains(QLatin1String("search.html?p="))) {
            if (e.href.contains(QLatin1String("album")))
                music.Album = e.innerText;
            if (e.href.contains(QLatin1String("singer"))) {
                music.Singer = e.innerText;
                add();
            }
        }
    }

    // TOM is matched on the lowered link, so the stored address and type are lower case. A media
    // link with visible text starts a song, a singer search link sets the singer, and the album
    // search link completes it.
    void tom(const DomElement &e, const QString &singerPrefix, const QString &albumPrefix)
    {
        if (e.tagName != QLatin1String("A"))
            return;
        const QString h = asciiLower(e.href);
        if ((h.contains(QLatin1String(".wma")) || h.contains(QLatin1String(".rm")) ||
             h.contains(QLatin1String(".mp3"))) &&
            !TrimText(e.innerText).isEmpty()) {
            music.SongName = e.innerText;
            music.Url = h;
            music.SongType = asciiLower(LastDotTail(h));
        }
        if (h.contains(QLatin1String("searchmp3.php?singer=")))
            music.Singer = ReplaceFirst(h, singerPrefix, QString());
        if (h.contains(QLatin1String("searchmp3.php?special="))) {
            music.Album = ReplaceFirst(h, albumPrefix, QString());
            add();
        }
    }
};

} // namespace

QString LastDotTail(const QString &text)
{
    const int p = LastPos(QStringLiteral("."), text);
    // LastPos counts from 1, so the tail starts at index p.
    return p < 0 ? text : text.mid(p);
}

bool IsEnginePage(const QString &serverName, const TSiteHosts &hosts, const QString &address)
{
    if (serverName == engine::kTom)
        return address.contains(hosts.Host_Tom);
    if (serverName == engine::kBaidu)
        return address.contains(QStringLiteral("http://") + hosts.Host_Baidu + QLatin1Char('/'));
    if (serverName == engine::kYisou)
        return address.contains(QStringLiteral("http://") + hosts.Host_Yisou +
                                QStringLiteral("/search.html"));
    return true;
}

std::optional<ResultRow> MakeResultRow(const TMusic &music, const QString &blockPrefix)
{
    // The blocked-prefix test sees the address before lowering, so it is case-sensitive.
    if (TrimText(music.Url).isEmpty())
        return std::nullopt;
    if (!blockPrefix.isEmpty() && music.Url.contains(blockPrefix))
        return std::nullopt;
    ResultRow row{music.SongName, music.Singer, music.Album, asciiLower(music.SongType),
                  asciiLower(music.Url)};
    // Only wma and rm get icons of their own; mp3 and every other type keep kResultIconOther.
    if (row.SongType == QLatin1String("wma"))
        row.Icon = kResultIconWma;
    else if (row.SongType == QLatin1String("rm"))
        row.Icon = kResultIconRm;
    return row;
}

QList<ResultRow> ReadResultPage(const QString &serverName, const QList<DomElement> &elements,
                                const TSiteHosts &hosts)
{
    PageReader reader{hosts.Block_Prefix, {}, {}};
    if (serverName == engine::kBaidu) {
        for (const DomElement &e : elements)
            reader.baidu(e);
    } else if (serverName == engine::kYisou) {
        for (const DomElement &e : elements)
            reader.yisou(e);
    } else if (serverName == engine::kTom) {
        const QString base = QStringLiteral("http://") + hosts.Host_Tom;
        const QString singerPrefix = base + QStringLiteral("/searchmp3.php?singer=");
        const QString albumPrefix = base + QStringLiteral("/searchmp3.php?special=");
        for (const DomElement &e : elements)
            reader.tom(e, singerPrefix, albumPrefix);
    }
    return reader.rows;
}

ProgressBarState SearchProgress(ProgressBarState bar, int progress, int maximum)
{
    // Example: maximum 100 gives half 50, so progress up to 40 shows the bar out of 50 and from 41
    // out of 100. The position rises only past 10 and never falls.
    const int half = int(RoundHalfEven(maximum / 2.0));
    bar.maximum = progress <= half - 10 ? half : maximum;
    if (progress > 10 && progress > bar.position)
        bar.position = progress;
    return bar;
}

int AddressColumnWidth(const QList<ResultRow> &rows)
{
    qsizetype longest = 0;
    // Counted in GB18030 bytes, so an address of 20 ASCII characters gives 120 pixels.
    for (const ResultRow &row : rows)
        longest = qMax(longest, EncodeGb18030(row.Url).size());
    return int(6 * longest);
}

} // namespace sorvane
