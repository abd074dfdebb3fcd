/*
 * Renders the song search result page as HTML in one of three layouts, chosen by
 * SearchPage::engine. MusicSearchPage puts together a search form, a status note, a table built by
 * that engine's row builder, and previous and next links. pageLink and searchForm write the same
 * query parameters that MusicService::searchPage reads back, so following a link or submitting the
 * form repeats the query on the wanted page. Song and query text goes through HtmlEscape or attr
 * before it enters the markup.
 */
#include "music_pages.h"

#include "form_values.h"
#include "service_pages.h"

namespace sorvane::lyricsd {

namespace {

const QString kStyle = QStringLiteral(R"(<style>
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; font-size: 13px; color: #1d2b36;
       background: #f4f7fa; margin: 0; padding: 14px 18px; }
h1 { font-size: 17px; color: #1f4e79; margin: 0 0 10px; }
form { margin: 0 0 10px; } input[type=text] { width: 280px; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border: 1px solid #c9d6e3; padding: 4px 8px; text-align: left; }
th { background: #e4ecf4; font-weight: normal; color: #44586b; }
.note { color: #5b6d7e; margin: 8px 0; } .pages a { margin-right: 12px; }
</style>)");

QString attr(const QString &text)
{
    return HtmlEscape(text);
}

// Percent-encodes a query value for a link and returns it as Latin-1 text; `avoid` is passed
// unchanged to EncodeQueryValue.
QString encoded(const QString &text, const QByteArrayList &avoid = {})
{
    return QString::fromLatin1(EncodeQueryValue(text, avoid));
}

// The program splits the Baidu cell at "-": dashes of a name must not look like one.
QString withoutDash(QString text)
{
    // Every ASCII '-' inside a part is replaced before baiduRow joins the parts with " - ", so the
    // only ASCII dashes left in the cell are the joining ones.
    return text.replace(QLatin1Char('-'), QChar(0xFF0D));
}

// From 1 MiB up the size shows in MB with one decimal, so 1572864 bytes gives "1.5 MB". Below that
// the size is rounded up to whole KB: 1 byte gives "1 KB", 1536 gives "2 KB" and 0 gives "0 KB".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

QString fileLink(const MusicSong &song)
{
    // Relative address that MusicService::install routes to its file handler; that handler returns
    // 404 unless the extension equals the song's type.
    return QStringLiteral("/music/") + song.id + QLatin1Char('.') + song.type;
}

QString typeParam(SearchEngine engine, const QString &type)
{
    // An empty type counts as "all". Other engines take the type unchanged. SearchEngine::Baidu
    // uses the lm codes that baiduType in the service maps back ("0" mp3, "1" rm, "2" wma);
    // anything else, "all" included, becomes "-1", which baiduType reads as all.
    const QString t = type.isEmpty() ? QStringLiteral("all") : type;
    if (engine != SearchEngine::Baidu)
        return t;
    if (t == QLatin1String("mp3"))
        return QStringLiteral("0");
    if (t == QLatin1String("rm"))
        return QStringLiteral("1");
    if (t == QLatin1String("wma"))
        return QStringLiteral("2");
    return QStringLiteral("-1");
}

// The address of the result page that starts at `first`. Yisou's never holds
// "search.html?p=" and TOM's never a singer or album parameter: the program takes such
// links for results. (Concatenated, not QString::arg: the escapes would read as places.)
QString pageLink(const SearchPage &page, qsizetype first)
{
    const QString key = encoded(page.query.key);
    const QString type = typeParam(page.engine, page.query.type);
    const MusicField field = page.query.field;
    // Baidu's pn and Yisou's b carry the 1-based result index, so first 40 gives 41. Tom's items
    // carries a 1-based page number: with 20 per page, first 40 gives items=3. searchPage turns
    // each of these back into the same first.
    switch (page.engine) {
    case SearchEngine::Baidu:
        return QStringLiteral("/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=") + key +
               QStringLiteral("&lm=") + type + QStringLiteral("&pn=") + QString::number(first + 1);
    case SearchEngine::Yisou:
        return QStringLiteral("search.html?pid=yisou&p=") + key + QStringLiteral("&mimetype=") + type +
               (field == MusicField::Album    ? QStringLiteral("&t=album")
                : field == MusicField::Artist ? QStringLiteral("&t=singer")
                                              : QString()) +
               QStringLiteral("&b=") + QString::number(first + 1);
    case SearchEngine::Tom:
        return QStringLiteral("searchmp3.php?word=") + key + QStringLiteral("&mimetype=") + type +
               (field == MusicField::Album    ? QStringLiteral("&by=album")
                : field == MusicField::Artist ? QStringLiteral("&by=artist")
                                              : QString()) +
               QStringLiteral("&items=") + QString::number(first / SearchPageSize(SearchEngine::Tom) + 1);
    }
    return {};
}

QString typeOptions(SearchEngine engine, const QString &selected)
{
    static const std::pair<const char *, const char *> types[] = {
        {"all", "全部格式"}, {"mp3", "MP3"}, {"wma", "WMA"}, {"rm", "RM"}};
    // The option values and the current choice both go through typeParam, so they are compared in
    // the engine's own encoding. On a non-Baidu page a selected type outside the four offered,
    // such as ogg, marks no option.
    const QString current = typeParam(engine, selected);
    QString out;
    for (const auto &[type, label] : types) {
        const QString value = typeParam(engine, QString::fromLatin1(type));
        out += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                   .arg(value, value == current ? QStringLiteral(" selected") : QString(),
                        QString::fromUtf8(label));
    }
    return out;
}

QString searchForm(const SearchPage &page)
{
    QString action;
    QString hidden;
    QString keyName;
    QString typeName;
    // Baidu's hidden inputs repeat the fixed parameters pageLink writes, so a submitted form and a
    // page link carry the same set; the Tom form has no hidden inputs.
    switch (page.engine) {
    case SearchEngine::Baidu:
        action = QStringLiteral("/m");
        hidden = QStringLiteral("<input type=\"hidden\" name=\"f\" value=\"ms\">"
                                "<input type=\"hidden\" name=\"tn\" value=\"baidump3\">"
                                "<input type=\"hidden\" name=\"ct\" value=\"134217728\">"
                                "<input type=\"hidden\" name=\"lf\" value=\"\">"
                                "<input type=\"hidden\" name=\"rn\" value=\"\">");
        keyName = QStringLiteral("word");
        typeName = QStringLiteral("lm");
        break;
    case SearchEngine::Yisou:
        action = QStringLiteral("search.html");
        hidden = QStringLiteral("<input type=\"hidden\" name=\"pid\" value=\"yisou\">");
        keyName = QStringLiteral("p");
        typeName = QStringLiteral("mimetype");
        break;
    case SearchEngine::Tom:
        action = QStringLiteral("searchmp3.php");
        keyName = QStringLiteral("word");
        typeName = QStringLiteral("mimetype");
        break;
    }
    // A single multi-argument arg call fills every place in one pass, so a key that itself
    // contains text like %2 is not substituted again.
    return QStringLiteral(
               "<form action=\"%1\" method=\"get\">%2<input type=\"text\" name=\"%3\" value=\"%4\"> "
               "<select name=\"%5\">%6</select> <input type=\"submit\" value=\"搜索歌曲\"></form>\n")
        .arg(action, hidden, keyName, attr(page.query.key), typeName,
             typeOptions(page.engine, page.query.type));
}

QString baiduRow(const SearchPage &page, qsizetype number, const MusicSong &song)
{
    // Title and artist always start the cell; the album is added only when it is non-empty.
    // Trailing empty parts are then dropped, but at least one is kept: a title "Rain" with no
    // artist or album shows just "Rain", while an empty artist between a title and an album stays
    // as an empty middle part.
    QStringList parts = {withoutDash(song.title), withoutDash(song.artist)};
    if (!song.album.isEmpty())
        parts << withoutDash(song.album);
    while (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    // The href stays relative; the absolute address built from page.origin goes only into the
    // tooltip text.
    const QString source = QStringLiteral("请点击左键！来源网址：") + page.origin + fileLink(song) +
                           QStringLiteral(" 请参照百度权利声明使用");
    return QStringLiteral(
               "<tr><td>%1</td><td><a href=\"%2\" title=\"%3\">%4</a></td><td>%5</td><td>%6</td></tr>\n")
        .arg(QString::number(number), attr(fileLink(song)), attr(source),
             HtmlEscape(parts.join(QStringLiteral(" - "))), HtmlEscape(song.type), sizeText(song.size));
}

QString yisouRow(const SearchPage &page, qsizetype number, const MusicSong &song)
{
    const QString source = QStringLiteral("来源网址：") + page.origin + fileLink(song) +
                           QStringLiteral(" 请注意：此内容可能受到版权保护");
    // These links lead back to the Yisou search with t=album or t=singer, which searchPage reads
    // as MusicField::Album and MusicField::Artist.
    const QString albumLink =
        QStringLiteral("search.html?p=") + encoded(song.album, {"singer"}) + QStringLiteral("&t=album");
    const QString artistLink =
        QStringLiteral("search.html?p=") + encoded(song.artist, {"album"}) + QStringLiteral("&t=singer");
    // The album link comes even when there is no album, so that no song keeps the one before.
    return QStringLiteral("<tr><td>%1</td><td><span title=\"%2\">%3</span></td>"
                          "<td><a href=\"%4\">%5</a></td><td><a href=\"%6\">%7</a></td>"
                          "<td>%8</td><td>%9</td>")
               .arg(QString::number(number), attr(source), HtmlEscape(song.title), attr(albumLink),
                    HtmlEscape(song.album), attr(artistLink), HtmlEscape(song.artist), HtmlEscape(song.type),
                    sizeText(song.size)) +
           QStringLiteral("<td><a href=\"") + attr(fileLink(song)) +
           QStringLiteral("\">下载</a></td></tr>\n");
}

QString tomRow(qsizetype number, const MusicSong &song)
{
    QString artist = HtmlEscape(song.artist);
    QString album = HtmlEscape(song.album);
    // The program takes only mp3, wma and rm links for songs, and its album link closes a
    // row: for a song of another type it would repeat the song before. Its artist and album
    // stay text then.
    if (song.type == QLatin1String("mp3") || song.type == QLatin1String("wma") ||
        song.type == QLatin1String("rm")) {
        // These links use the singer and special parameters, which searchPage checks before word,
        // so following one searches for that artist or album.
        artist = QStringLiteral("<a href=\"") +
                 attr(QStringLiteral("/searchmp3.php?singer=") + encoded(song.artist, {"special"})) +
                 QStringLiteral("\">") + artist + QStringLiteral("</a>");
        album = QStringLiteral("<a href=\"") +
                attr(QStringLiteral("/searchmp3.php?special=") + encoded(song.album, {"singer"})) +
                QStringLiteral("\">") + album + QStringLiteral("</a>");
    }
    return QStringLiteral("<tr><td>%1</td><td><a href=\"%2\">%3</a></td><td>%4</td><td>%5</td><td>%6</td>"
                          "<td>%7</td></tr>\n")
        .arg(QString::number(number), attr(fileLink(song)), HtmlEscape(song.title), artist, album,
             HtmlEscape(song.type), sizeText(song.size));
}

// The column order must match the same engine's row builder: four columns for Baidu, seven for
// Yisou and six for Tom.
QString tableHead(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::Baidu:
        return QStringLiteral("<tr><th>#</th><th>歌名 / 歌手 / 专辑</th><th>格式</th><th>大小</th></tr>\n");
    case SearchEngine::Yisou:
        return QStringLiteral(
            "<tr><th>#</th><th>歌名</th><th>专辑</th><th>歌手</th><th>格式</th><th>大小</th>"
            "<th>下载</th></tr>\n");
    case SearchEngine::Tom:
        return QStringLiteral(
            "<tr><th>#</th><th>歌名</th><th>歌手</th><th>专辑</th><th>格式</th><th>大小</th></tr>\n");
    }
    return {};
}

} // namespace

qsizetype SearchPageSize(SearchEngine engine)
{
    // The service asks the library for this many results and uses the same size to read page
    // positions back; MusicSearchPage uses it for the previous and next links.
    return engine == SearchEngine::Baidu ? 30 : 20;
}

QString MusicSearchPage(const SearchPage &page)
{
    const qsizetype pageSize = SearchPageSize(page.engine);
    const qsizetype total = page.results.total;
    const qsizetype shown = qsizetype(page.results.songs.size());
    QString body = QStringLiteral("<h1>Sorvane 歌曲搜索</h1>\n") + searchForm(page);
    // The note is chosen in this order. A blank key (spaces only counts as blank) gets a prompt.
    // No matches gets a not-found line. Matches with none on this page, because first lies past
    // the end, get a line saying so. Otherwise the shown range is given: first 20 with 20 shown
    // reads 21 to 40.
    if (page.query.key.trimmed().isEmpty()) {
        body += QStringLiteral("<p class=\"note\">输入歌名, 歌手或专辑, 在音乐文件夹里搜索歌曲.</p>\n");
    } else if (total == 0) {
        body += QStringLiteral("<p class=\"note\">没有找到与 \"%1\" 相关的歌曲.</p>\n")
                    .arg(HtmlEscape(page.query.key));
    } else if (shown == 0) {
        body += QStringLiteral("<p class=\"note\">找到 %1 首与 \"%2\" 相关的歌曲, 这一页已经没有了.</p>\n")
                    .arg(QString::number(total), HtmlEscape(page.query.key));
    } else {
        body += QStringLiteral("<p class=\"note\">找到 %1 首与 \"%2\" 相关的歌曲, 这是第 %3 至 %4 首.</p>\n")
                    .arg(QString::number(total), HtmlEscape(page.query.key), QString::number(page.first + 1),
                         QString::number(page.first + shown));
    }
    if (shown > 0) {
        body += QStringLiteral("<table>\n") + tableHead(page.engine);
        for (qsizetype i = 0; i < shown; ++i) {
            const MusicSong &song = page.results.songs[size_t(i)];
            // Row numbers continue across pages, so the second Baidu page starts at 31.
            const qsizetype number = page.first + i + 1;
            switch (page.engine) {
            case SearchEngine::Baidu:
                body += baiduRow(page, number, song);
                break;
            case SearchEngine::Yisou:
                body += yisouRow(page, number, song);
                break;
            case SearchEngine::Tom:
                body += tomRow(number, song);
                break;
            }
        }
        body += QStringLiteral("</table>\n");
    }
    QStringList pages;
    if (page.first > 0 && total > 0) {
        // The previous link goes back one page, but never below 0 and never past the start of the
        // last page that holds results. With total 45, page size 20 and first 100: max(80, 0) is
        // 80 and (44 / 20) * 20 is 40, so the link leads to 40.
        const qsizetype previous =
            std::min(std::max<qsizetype>(page.first - pageSize, 0), (total - 1) / pageSize * pageSize);
        pages << QStringLiteral("<a href=\"%1\">上一页</a>").arg(attr(pageLink(page, previous)));
    }
    // A next link appears only while results remain after this page: total 45 and first 40 give
    // 60, which is not below 45, so there is none.
    if (page.first + pageSize < total)
        pages << QStringLiteral("<a href=\"%1\">下一页</a>").arg(attr(pageLink(page, page.first + pageSize)));
    if (!pages.isEmpty())
        body +=
            QStringLiteral("<p class=\"pages\">") + pages.join(QLatin1Char(' ')) + QStringLiteral("</p>\n");

    const QString title = page.query.key.trimmed().isEmpty()
                              ? QStringLiteral("歌曲搜索")
                              : page.query.key.trimmed() + QStringLiteral(" 的搜索结果");
    // The declared charset is gbk because MusicService encodes the finished page with
    // EncodeGb18030 and sends it as text/html; charset=gbk.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>") + HtmlEscape(title) +
           QStringLiteral("</title>") + kStyle + QStringLiteral("</head><body>\n") + body +
           QStringLiteral("</body></html>\n");
}

} // namespace sorvane::lyricsd
