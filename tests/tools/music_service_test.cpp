// The song search pages of the bundled service, read the way the program reads them,
// and the files it serves.

#include "core/util/encoding.h"
#include "lyrics_library.h"
#include "lyrics_service.h"
#include "music_service.h"

#include "music_files.h"
#include "support/test_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <random>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

// Short form for turning the UTF-8 literals into QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString unescape(QString text)
{
    // "&amp;" is replaced last: done first, an escaped "&amp;lt;" would turn into "&lt;" and then
    // wrongly into "<".
    return text.replace(u("&lt;"), u("<"))
        .replace(u("&gt;"), u(">"))
        .replace(u("&quot;"), u("\""))
        .replace(u("&#39;"), u("'"))
        .replace(u("&amp;"), u("&"));
}

// One parsed element: tag name, unescaped href and title attributes, and its text with inner tags
// removed.
struct Element
{
    QString tag;
    QString href;
    QString title;
    QString text;
};

// The A and SPAN elements of a page in document order, attributes and text unescaped.
std::vector<Element> elements(const QString &html)
{
    // The backreference \1 makes each match end at a closing tag of the same name, and the lazy
    // .*? stops at the first one; DotMatchesEverythingOption lets text run across line breaks.
    static const QRegularExpression element(u(R"(<(a|span)\b([^>]*)>(.*?)</\1>)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Only double-quoted href and title attributes are read; anything else on the tag is ignored.
    static const QRegularExpression attribute(u(R"re(\b(href|title)="([^"]*)")re"));
    static const QRegularExpression tag(u("<[^>]*>"));
    std::vector<Element> out;
    for (auto it = element.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Inner tags are removed before unescaping, so text the page escaped, such as
        // "&lt;Girl&gt;", survives as literal text instead of being stripped like a tag.
        Element e{m.captured(1), {}, {}, unescape(QString(m.captured(3)).remove(tag))};
        for (auto a = attribute.globalMatch(m.captured(2)); a.hasNext();) {
            const auto am = a.next();
            (am.captured(1) == u("href") ? e.href : e.title) = unescape(am.captured(2));
        }
        out.push_back(e);
    }
    return out;
}

// What the program makes of a result page: rows "title/artist/album", the songs'
// addresses, and whatever would mislead it.
struct Reading
{
    // One "title/artist/album" per song, in page order.
    QStringList rows;
    // Song addresses, parallel to rows.
    QStringList addresses;
    // Anything that would mislead the program's reading; a clean page leaves this empty.
    QStringList problems;
};

// Returns the part of text between head and tail; if either is missing, it records the text as a
// problem and returns an empty string.
QString between(const QString &text, const QString &head, const QString &tail, QStringList &problems)
{
    if (!text.startsWith(head) || !text.endsWith(tail)) {
        problems << u("odd source: ") + text;
        return {};
    }
    return text.mid(head.size(), text.size() - head.size() - tail.size());
}

// Absolute http addresses pass through; relative hrefs are joined to the origin with exactly one
// slash. With an empty origin this yields just the path, which later tests use to follow links.
QString absolute(const QString &origin, const QString &href)
{
    if (href.startsWith(u("http://")))
        return href;
    return origin + (href.startsWith(u("/")) ? href : u("/") + href);
}

Reading readPage(SearchEngine engine, const QString &html, const QString &origin)
{
    // Reads the page the way the program would for the given engine, keeping the last title,
    // address, artist and album seen, so each row is built from the elements before it.
    Reading r;
    // Any element at all, not only links, that carries a source in its title.
    static const QRegularExpression sourceTitles(u(R"(<\w+\b[^>]*\btitle="[^"]*来源网址)"));
    // Counts every element with a source in its title, whatever its tag, so the check after the
    // loop catches sources on elements the reader below would skip.
    int sources = 0;
    for (auto it = sourceTitles.globalMatch(html); it.hasNext(); it.next())
        ++sources;
    QString title;
    QString address;
    QString artist;
    QString album;
    int resultLinks = 0;
    for (const Element &e : elements(html)) {
        const QString href = absolute(origin, e.href);
        switch (engine) {
        case SearchEngine::Baidu:
            // In the Baidu format the whole row sits in one element's text, split on '-' into
            // title, artist and album; a dash inside a field would make more than three parts,
            // which is why asShown turns dashes into full-width ones.
            if (e.title.contains(u("来源网址"))) {
                const QStringList parts = e.text.split(QLatin1Char('-'));
                if (parts.size() > 3)
                    r.problems << u("too many dashes: ") + e.text;
                r.rows << parts.value(0).trimmed() + u("/") + parts.value(1).trimmed() + u("/") +
                              parts.value(2).trimmed();
                // The address is the part of the title between the fixed head and tail.
                r.addresses << between(e.title, u("请点击左键！来源网址："), u(" 请参照百度权利声明使用"),
                                       r.problems);
            }
            break;
        case SearchEngine::Yisou:
            // In the Yisou format a span carrying a source sets the pending title and address; the
            // search links after it complete the row.
            if (e.title.contains(u("来源网址"))) {
                if (e.tag != u("span"))
                    r.problems << u("source on a link");
                title = e.text;
                address = between(e.title, u("来源网址："), u(" 请注意：此内容可能受到版权保护"), r.problems);
            } else if (e.tag == u("a") && href.contains(u("search.html?p="), Qt::CaseInsensitive)) {
                ++resultLinks;
                // An album link only stores the album and a singer link then completes the row, so
                // the album link must come first, and every row needs both links, as the count
                // after the loop checks.
                const bool isAlbum = href.contains(u("album"), Qt::CaseInsensitive);
                const bool isSinger = href.contains(u("singer"), Qt::CaseInsensitive);
                if (isAlbum && isSinger)
                    r.problems << u("album and singer: ") + href;
                if (isAlbum) {
                    album = e.text;
                } else if (isSinger) {
                    r.rows << title + u("/") + e.text + u("/") + album;
                    r.addresses << address;
                }
            }
            break;
        // In the Tom format only links count: a song link starts a row, a singer link sets the
        // artist, and a special link closes the row with its text as album.
        case SearchEngine::Tom: {
            if (e.tag != u("a"))
                break;
            const QString lower = href.toLower();
            const QString singer = origin.toLower() + u("/searchmp3.php?singer=");
            // A link is taken for a song when its lower-cased href contains one of the three
            // extensions and its text is not blank; this test comes before the singer test, so a
            // field link whose address holds such text would be misread, which the track03 data
            // probes.
            if ((lower.contains(u(".wma")) || lower.contains(u(".rm")) || lower.contains(u(".mp3"))) &&
                !e.text.trimmed().isEmpty()) {
                ++resultLinks;
                title = e.text;
                address = lower;
            } else if (lower.startsWith(singer)) {
                // The href was lower-cased before decoding, so the escapes still decode, but any
                // ASCII letters of the artist come out lower case; asShown lowers the expected
                // artist to match.
                artist = DecodeGb18030(QByteArray::fromPercentEncoding(lower.mid(singer.size()).toLatin1()));
            } else if (lower.contains(u("searchmp3.php?special=")) && !address.isEmpty()) {
                // What was read last makes the row, even a song link from before.
                r.rows << title + u("/") + artist + u("/") + e.text;
                r.addresses << address;
            }
            break;
        }
        }
    }
    // For Tom every song link must end up in exactly one row and no address may repeat, since a
    // repeat means a row reused an earlier song link. The other formats need one source per row.
    if (engine == SearchEngine::Tom) {
        QStringList distinct = r.addresses;
        distinct.removeDuplicates();
        if (resultLinks != r.rows.size() || distinct.size() != r.addresses.size())
            r.problems << u("song links: %1 for %2 rows").arg(resultLinks).arg(r.rows.size());
    } else if (sources != r.rows.size()) {
        r.problems << u("sources: %1 for %2 rows").arg(sources).arg(r.rows.size());
    }
    // Each Yisou row needs an album link and a singer link, so result links must be twice the
    // rows.
    if (engine == SearchEngine::Yisou && resultLinks != 2 * r.rows.size())
        r.problems << u("result links: %1 for %2 rows").arg(resultLinks).arg(r.rows.size());
    return r;
}

// A song as the program shows it from an engine's page, from "title/artist/album/type";
// empty when the program does not take it for a song.
QString asShown(SearchEngine engine, const QString &row)
{
    // The last slash-separated part is the type; the Tom reader never sees types other than mp3,
    // wma and rm, so such rows map to empty and are dropped. Under Baidu, "Up-Town <Girl> &
    // \"Co\"/The-Albums//mp3" keeps its fields but with each '-' turned into U+FF0D and the type
    // removed.
    QStringList parts = row.split(QLatin1Char('/'));
    const QString type = parts.takeLast();
    if (engine == SearchEngine::Tom && type != u("mp3") && type != u("wma") && type != u("rm"))
        return {};
    if (engine == SearchEngine::Baidu) {
        for (QString &p : parts)
            p.replace(QLatin1Char('-'), QChar(0xFF0D));
    }
    if (engine == SearchEngine::Tom) // the singer comes from the lower-cased address
        parts[1] = parts[1].toLower();
    return parts.join(QLatin1Char('/'));
}

const char *engineName(SearchEngine engine)
{
    // The readable engine name used in test names and failure messages.
    return engine == SearchEngine::Baidu ? "baidu" : engine == SearchEngine::Yisou ? "yisou" : "tom";
}

// The query path the program asks for; `page` is the raw pn, b or items value.
std::string searchPath(SearchEngine engine, const QString &key, const char *type, const char *page = "1")
{
    // The key is sent as GB18030 percent-escapes, the way the program sends it.
    const std::string word = PercentEncodeGb18030(key).toStdString();
    const std::string t = type;
    switch (engine) {
    case SearchEngine::Baidu: {
        // The Baidu lm value: 0 for mp3, 1 for rm, 2 for wma, and -1 for any other type, such as
        // "all".
        const char *lm = t == "mp3" ? "0" : t == "rm" ? "1" : t == "wma" ? "2" : "-1";
        return "/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=" + word + "&lm=" + lm + "&pn=" + page;
    }
    case SearchEngine::Yisou:
        return "/search.html?pid=yisou&p=" + word + "&mimetype=" + t + "&b=" + page;
    case SearchEngine::Tom:
        return "/searchmp3.php?word=" + word + "&mimetype=" + t + "&items=" + page;
    }
    // Reached only for a value outside the three engines.
    return {};
}

// Each test gets a folder whose music subfolder is filled by fill() before the library is built
// and started, so subclasses can also change m_options there, as RescanTest does. Lyrics and music
// routes share one server, so tests can check that neither disturbs the other.
class MusicServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_dir.filePath(u("music"));
        ASSERT_TRUE(QDir().mkpath(m_root));
        // fill is virtual and SetUp runs on the fully built object, so the subclass override is
        // the one called.
        fill();
        m_library = std::make_unique<MusicLibrary>(QStringList{m_root}, m_options);
        m_library->start();
        m_lyrics = std::make_unique<LyricsLibrary>(m_dir.filePath(u("lyrics")));
        m_lyricsService = std::make_unique<LyricsService>(*m_lyrics);
        m_lyricsService->install(m_server.server());
        m_service = std::make_unique<MusicService>(*m_library);
        m_service->install(m_server.server());
        ASSERT_TRUE(m_server.start());
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        m_client->set_url_encode(false); // send the target exactly as the program would
    }

    // Stops the library before any member is destroyed.
    void TearDown() override { m_library->stop(); }

    virtual void fill() {}

    QString file(const char *relative) const { return m_root + u("/") + u(relative); }

    void tagged(const char *relative, const char *title, const char *artist, const char *album = "")
    {
        ASSERT_TRUE(WriteTaggedMp3(file(relative), u(title), u(artist), u(album)));
    }

    Reading search(SearchEngine engine, const std::string &path, QString *html = nullptr)
    {
        // A failed request or a non-200 status becomes a Reading whose only entry is a problem, so
        // callers checking rows or problems fail with a readable message.
        const auto res = m_client->Get(path.c_str());
        if (!res || res->status != 200)
            return {{}, {}, {u("no page for ") + QString::fromStdString(path)}};
        // Pages are decoded from GB18030, matching the gbk charset they declare.
        const QString page = DecodeGb18030(QByteArray::fromStdString(res->body));
        if (html)
            *html = page;
        return readPage(engine, page, QString::fromStdString(m_server.base()));
    }

    // The address of the first song found for a key.
    std::string firstSong(const char *key)
    {
        // Always goes through the Baidu format with type "all", and strips the server base from
        // the address to leave the request path, such as "/music/<id>.mp3".
        const Reading r = search(SearchEngine::Baidu, searchPath(SearchEngine::Baidu, u(key), "all"));
        return r.addresses.isEmpty() ? std::string()
                                     : r.addresses.first().mid(int(m_server.base().size())).toStdString();
    }

    QTemporaryDir m_dir;
    QString m_root;
    MusicLibraryOptions m_options;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<LyricsLibrary> m_lyrics;
    std::unique_ptr<LyricsService> m_lyricsService;
    std::unique_ptr<MusicService> m_service;
    TestHttpServer m_server;
    std::unique_ptr<httplib::Client> m_client;
};

// Tags and names chosen to trip the readers: dashes, HTML specials and extension-like text inside
// fields, a type outside the three, and a hidden folder that must stay unlisted.
class SearchPagesTest : public MusicServiceTest
{
protected:
    void fill() override
    {
        tagged("track01.mp3", "海边的信", "陈远", "Singer Songs");
        // Dashes would split a Baidu row, and <, >, & and quotes must be escaped on every page.
        tagged("track02.mp3", "Up-Town <Girl> & \"Co\"", "The-Albums");
        // Fields holding ".mp3", ".Rm" and ".wma" must not make an artist or album link look like
        // a song link to the Tom reader.
        tagged("track03.mp3", "A.mp3 Song", "Dot.Rm", "Disc.wma");
        tagged("track04.mp3", "Album Song", "Aaron", "Greatest");
        tagged("track05.mp3", "Plain Song", "Bob");
        ASSERT_TRUE(WriteFileAt(file("b/Blue Band - Rain.wma"), "wma bytes"));
        ASSERT_TRUE(WriteFileAt(file("b/Night.rm"), "rm bytes"));
        // Listed as ogg; asShown drops it for Tom, whose reader only knows three types.
        ASSERT_TRUE(WriteFileAt(file("c/Ｒａｉｎ Ｄａｎｃｅ.ogg"), "ogg bytes"));
        ASSERT_TRUE(WriteFileAt(file(".hidden/Rain - Hidden.mp3"), "hidden"));
    }
};

// One search key and type filter with the songs it must find.
struct PageCase
{
    const char *key;
    const char *type;
    std::vector<const char *> rows; // "title/artist/album/type", best first
};

class SearchPageFormatTest : public SearchPagesTest,
                             public testing::WithParamInterface<std::tuple<SearchEngine, PageCase>>
{};

// For each engine and case the page must declare gbk in its header and meta tag, read with no
// problems, give exactly the expected rows in order and never carry raw markup from a tag; then
// every address is fetched.
TEST_P(SearchPageFormatTest, ProgramReadsTheSongsInOrder)
{
    const auto &[engine, c] = GetParam();
    QString html;
    const std::string path = searchPath(engine, u(c.key), c.type);
    const auto res = m_client->Get(path.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    const Reading r = search(engine, path, &html);
    EXPECT_TRUE(html.contains(u("<meta charset=\"gbk\">")));
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u("\n")).toStdString() << "\n" << html.toStdString();
    QStringList expected;
    for (const char *row : c.rows) {
        // Rows the engine's reader cannot show are removed from the expectation.
        if (const QString shown = asShown(engine, u(row)); !shown.isEmpty())
            expected << shown;
    }
    EXPECT_EQ(r.rows, expected) << html.toStdString();
    EXPECT_FALSE(html.contains(u("<Girl>")));

    // Every address is a file of the library, of the type it says.
    static const QRegularExpression address(
        u(R"(^http://127\.0\.0\.1:\d+/music/[0-9a-f]{16}\.(mp3|wma|rm|ogg)$)"));
    // Each address must be the server base, "/music/", a 16-digit lowercase hex id and one of four
    // extensions, and its Content-Length must equal the body it sends.
    for (const QString &a : r.addresses) {
        ASSERT_TRUE(address.match(a).hasMatch()) << a.toStdString();
        // The server base is cut off to leave the path the client requests.
        const auto song = m_client->Get(a.mid(int(m_server.base().size())).toStdString().c_str());
        ASSERT_TRUE(song);
        EXPECT_EQ(song->status, 200) << a.toStdString();
        EXPECT_EQ(song->get_header_value("Content-Length"), std::to_string(song->body.size()));
    }
}

// Combine gives 3 engines × 10 cases = 30 tests; the name pairs the engine with info.index, which
// counts across the whole combination with the case varying fastest, so "yisou_10" is the Yisou
// run of the first case.
INSTANTIATE_TEST_SUITE_P(
    Keys, SearchPageFormatTest,
    testing::Combine(
        testing::Values(SearchEngine::Baidu, SearchEngine::Yisou, SearchEngine::Tom),
        testing::Values(PageCase{"rain", "all", {"Rain/Blue Band//wma", "Ｒａｉｎ Ｄａｎｃｅ///ogg"}},
                        PageCase{"ＲＡＩＮ", "all", {"Rain/Blue Band//wma", "Ｒａｉｎ Ｄａｎｃｅ///ogg"}},
                        PageCase{"rain", "wma", {"Rain/Blue Band//wma"}}, PageCase{"rain", "mp3", {}},
                        PageCase{"night", "rm", {"Night///rm"}},
                        PageCase{"陈远", "all", {"海边的信/陈远/Singer Songs/mp3"}},
                        PageCase{"up town", "all", {"Up-Town <Girl> & \"Co\"/The-Albums//mp3"}},
                        PageCase{"a.mp3", "all", {"A.mp3 Song/Dot.Rm/Disc.wma/mp3"}},
                        PageCase{"song",
                                 "all",
                                 {"Album Song/Aaron/Greatest/mp3", "Plain Song/Bob//mp3",
                                  "A.mp3 Song/Dot.Rm/Disc.wma/mp3", "海边的信/陈远/Singer Songs/mp3"}},
                        PageCase{"", "all", {}})),
    [](const auto &info) {
        return std::string(engineName(std::get<0>(info.param))) + "_" + std::to_string(info.index);
    });

// Each path is written as the program sends it, without searchPath: GBK escapes, a "+" that must
// be read as a blank, and a full-width key in GBK escapes that must fold like the typed one; the
// expected row shows what each must find.
TEST_F(SearchPagesTest, KeysArriveAsTheProgramSendsThem)
{
    // GBK escapes, and "+" for a blank.
    const std::pair<const char *, const char *> cases[] = {
        {"/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=%B3%C2%D4%B6&lm=-1&pn=1",
         "海边的信/陈远/Singer Songs"},
        {"/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=blue+band&lm=-1&pn=1", "Rain/Blue Band/"},
        {"/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=%A3%D2%A3%E1%A3%E9%A3%EE&lm=-1&pn=1",
         "Rain/Blue Band/"},
    };
    for (const auto &[path, row] : cases) {
        const Reading r = search(SearchEngine::Baidu, path);
        // value(0) gives an empty string when no row came back, so a miss fails the comparison
        // instead of crashing.
        EXPECT_EQ(r.rows.value(0), u(row)) << path;
    }
}

// The Baidu format has no field links, so only the other two are checked; the page for the artist
// key must hold exactly two field links, and following each must find the same single song.
TEST_F(SearchPagesTest, ArtistAndAlbumLinksSearchThoseFields)
{
    for (const SearchEngine engine : {SearchEngine::Yisou, SearchEngine::Tom}) {
        QString html;
        search(engine, searchPath(engine, u("陈远"), "all"), &html);
        int followed = 0;
        for (const Element &e : elements(html)) {
            // Matches the field links of both formats: t=singer or t=album in Yisou hrefs, singer=
            // or special= in Tom hrefs.
            static const QRegularExpression fieldLink(u("[?&](t=singer|t=album|singer=|special=)"));
            if (!fieldLink.match(e.href).hasMatch())
                continue;
            ++followed;
            QString page;
            // absolute with an empty origin leaves just the path, which search then requests.
            search(engine, absolute(u(""), e.href).toStdString(), &page);
            // The field's own value finds the one song, on a page of that engine's format.
            const Reading r = readPage(engine, page, QString::fromStdString(m_server.base()));
            EXPECT_EQ(r.rows, QStringList{asShown(engine, u("海边的信/陈远/Singer Songs/mp3"))})
                << engineName(engine) << " " << e.href.toStdString();
        }
        EXPECT_EQ(followed, 2) << engineName(engine);
    }
}

// 65 songs named "Band - Tune 01" to "Band - Tune 65", zero-padded so the number in each row sits
// at a fixed position.
class PagingTest : public MusicServiceTest,
                   public testing::WithParamInterface<std::tuple<SearchEngine, const char *, int, int>>
{
protected:
    void fill() override
    {
        for (int i = 1; i <= 65; ++i)
            ASSERT_TRUE(WriteFileAt(file(QStringLiteral("Band - Tune %1.mp3")
                                             .arg(i, 2, 10, QLatin1Char('0'))
                                             .toUtf8()
                                             .constData()),
                                    "x"));
    }
};

TEST_P(PagingTest, PagesHoldTheirShareInOrder)
{
    // page is the raw paging value sent; first is the number of the first song expected there and
    // count how many the page shows.
    const auto &[engine, page, first, count] = GetParam();
    QString html;
    const Reading r = search(engine, searchPath(engine, u("tune"), "all", page), &html);
    QStringList expected;
    for (int i = first; i < first + count; ++i)
        expected << asShown(engine, QStringLiteral("Tune %1/Band//mp3").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(r.rows, expected);
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u("\n")).toStdString();

    // The neighbouring pages' links lead to the results just before and just after.
    const int size = engine == SearchEngine::Baidu ? 30 : 20;
    for (const Element &e : elements(html)) {
        // A next link must lead to the song size after this page's first; a previous link is
        // marked 0 and checked below.
        const int expectFirst = e.text == u("下一页")   ? std::max(first, 1) + size
                                : e.text == u("上一页") ? 0
                                                        : -1;
        if (expectFirst < 0)
            continue;
        const Reading next = search(engine, absolute(u(""), e.href).toStdString());
        ASSERT_FALSE(next.rows.isEmpty()) << e.href.toStdString();
        // In a row such as "Tune 31/Band/" the two digits from index 5 are the song number.
        const int shown = next.rows.first().mid(5, 2).toInt();
        if (expectFirst > 0)
            EXPECT_EQ(shown, expectFirst) << e.href.toStdString();
        else
            EXPECT_EQ(shown, count > 0 ? std::max(first - size, 1) : 65 / size * size + 1)
                << e.href.toStdString();
    }
    // A next link appears only when this page has songs and another page would start at or before
    // song 65.
    EXPECT_EQ(html.contains(u("下一页")), count > 0 && first + size <= 65);
    // A previous link appears on every page but the first; pn "0" and "x" both count as the first.
    EXPECT_EQ(html.contains(u("上一页")), first != 1);
}

// Baidu pn and Yisou b are 1-based song offsets, with "0" and a non-number falling back to 1; Tom
// items is a page number, so "2" starts at (2 − 1) × 20 + 1 = 21 and "4" at 61, which leaves 5
// songs.
INSTANTIATE_TEST_SUITE_P(
    Pages, PagingTest,
    testing::Values(
        std::make_tuple(SearchEngine::Baidu, "0", 1, 30), std::make_tuple(SearchEngine::Baidu, "1", 1, 30),
        std::make_tuple(SearchEngine::Baidu, "31", 31, 30), std::make_tuple(SearchEngine::Baidu, "61", 61, 5),
        std::make_tuple(SearchEngine::Baidu, "91", 91, 0), std::make_tuple(SearchEngine::Baidu, "x", 1, 30),
        std::make_tuple(SearchEngine::Yisou, "0", 1, 20), std::make_tuple(SearchEngine::Yisou, "21", 21, 20),
        std::make_tuple(SearchEngine::Yisou, "61", 61, 5), std::make_tuple(SearchEngine::Tom, "0", 1, 20),
        std::make_tuple(SearchEngine::Tom, "1", 1, 20), std::make_tuple(SearchEngine::Tom, "2", 21, 20),
        std::make_tuple(SearchEngine::Tom, "4", 61, 5)));

class FilesTest : public MusicServiceTest
{
protected:
    void fill() override
    {
        m_bytes.resize(200'001); // more than one piece of a stream
        // A fixed seed makes the bytes the same on every run, so failures repeat.
        std::mt19937 random(7);
        for (char &c : m_bytes)
            c = char(random());
        ASSERT_TRUE(WriteFileAt(file("Big - File.mp3"), m_bytes));
        ASSERT_TRUE(WriteFileAt(file("Small - File.wma"), "wma"));
        ASSERT_TRUE(WriteFileAt(file("notes.txt"), "notes"));
        // Files the library must never list: a hidden one above, a text file, and next a link to a
        // file outside the folder.
        ASSERT_TRUE(WriteFileAt(file(".hidden/Rain - Hidden.mp3"), "hidden secret"));
        ASSERT_TRUE(WriteFileAt(m_outside.filePath(u("secret.mp3")), "outside secret"));
        // The link sits inside the folder but leads to the file outside it.
        ASSERT_TRUE(QFile::link(m_outside.filePath(u("secret.mp3")), file("Far - Away.mp3")));
    }

    // The id a file would have if it were listed.
    QString idOf(const char *relative) const
    {
        // The id is the first 8 bytes of the SHA-1 of the canonical root, a newline and the
        // relative path, written as 16 hex digits; the test can thus name ids for files the
        // library never lists and check they are refused.
        const QByteArray path = (QDir(m_root).canonicalPath() + u("\n") + u(relative)).toUtf8();
        return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).left(8).toHex());
    }

    QByteArray m_bytes;
    QTemporaryDir m_outside;
};

struct RangeCase
{
    const char *range; // "" for none
    int status;
    const char *contentRange;
    qint64 first;
    qint64 length;
};

class RangeTest : public FilesTest, public testing::WithParamInterface<RangeCase>
{};

// GET and HEAD are sent with the same Range header and must agree on status and Content-Range;
// HEAD never has a body, and for 416 there is nothing more to compare.
TEST_P(RangeTest, GetAndHeadAnswerTheRange)
{
    const RangeCase &c = GetParam();
    const std::string path = firstSong("big file");
    ASSERT_FALSE(path.empty());
    httplib::Headers headers;
    // An empty range string means no Range header is sent.
    if (*c.range)
        headers.emplace("Range", c.range);
    const auto get = m_client->Get(path.c_str(), headers);
    const auto head = m_client->Head(path.c_str(), headers);
    ASSERT_TRUE(get && head);
    for (const auto *res : {&*get, &*head}) {
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
    }
    EXPECT_TRUE(head->body.empty());
    if (c.status == 416)
        return;
    EXPECT_EQ(get->body, m_bytes.mid(c.first, c.length).toStdString()) << c.range;
    for (const auto *res : {&*get, &*head}) {
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length)) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    testing::Values(RangeCase{"", 200, "", 0, 200'001},
                    RangeCase{"bytes=0-", 206, "bytes 0-200000/200001", 0, 200'001},
                    RangeCase{"bytes=10-19", 206, "bytes 10-19/200001", 10, 10},
                    RangeCase{"bytes=70000-", 206, "bytes 70000-200000/200001", 70'000, 130'001},
                    RangeCase{"bytes=200000-", 206, "bytes 200000-200000/200001", 200'000, 1},
                    RangeCase{"bytes=199990-999999", 206, "bytes 199990-200000/200001", 199'990, 11},
                    RangeCase{"bytes=-7", 206, "bytes 199994-200000/200001", 199'994, 7},
                    RangeCase{"bytes=0-1,5-6", 200, "", 0, 200'001},
                    RangeCase{"bytes=200001-", 416, "bytes */200001", 0, 0},
                    RangeCase{"bytes=300000-300009", 416, "bytes */200001", 0, 0}));

TEST_F(FilesTest, ContentTypeFollowsTheFile)
{
    // The wma file is served with the wma media type, not audio/mpeg.
    const auto res = m_client->Get(firstSong("small file").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "audio/x-ms-wma");
    EXPECT_EQ(res->body, "wma");
}

TEST_F(FilesTest, NothingOutsideTheLibraryIsServed)
{
    const std::string song = firstSong("big file");
    // "/music/" plus 16 digits plus ".mp3" is 27 characters, and the id starts right after the 7
    // characters of "/music/".
    ASSERT_EQ(song.size(), std::string("/music/0123456789abcdef.mp3").size());
    const std::string id = song.substr(7, 16);
    QString upper = QString::fromStdString(id).toUpper();
    // Ids of unlisted files, an unknown id, the right id in upper case, with a wrong or missing
    // extension, a trailing slash or a digit short, traversal in plain and escaped forms, and
    // plain file names; each must give 404.
    const std::vector<std::string> paths = {
        "/music/" + idOf(".hidden/Rain - Hidden.mp3").toStdString() + ".mp3",
        "/music/" + idOf("Far - Away.mp3").toStdString() + ".mp3",
        "/music/" + idOf("notes.txt").toStdString() + ".txt",
        "/music/" + idOf("notes.txt").toStdString() + ".mp3",
        "/music/0000000000000000.mp3",
        "/music/" + upper.toStdString() + ".mp3",
        "/music/" + id + ".wma",
        "/music/" + id + ".MP3",
        "/music/" + id,
        "/music/" + id + ".mp3/",
        "/music/" + id.substr(1) + ".mp3",
        "/music/../../../../../../etc/passwd",
        "/music/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "/music/..%2f..%2f..%2fetc%2fpasswd",
        "/music/%2E%2E%2F" + idOf("Far - Away.mp3").toStdString() + ".mp3",
        "/music//etc/passwd",
        "/music/Big%20-%20File.mp3",
        "/music/.hidden/Rain%20-%20Hidden.mp3",
    };
    for (const std::string &path : paths) {
        // Each path is also tried with a Range header, so the ranged answer is held to the same
        // refusal.
        for (const httplib::Headers &headers :
             {httplib::Headers{}, httplib::Headers{{"Range", "bytes=0-"}}}) {
            const auto res = m_client->Get(path.c_str(), headers);
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 404) << path;
            // No text of the files outside or hidden may appear in any reply.
            EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
            EXPECT_TRUE(res->get_header_value("Content-Range").empty()) << path;
        }
    }
    // The real song still is.
    EXPECT_EQ(m_client->Get(song.c_str())->status, 200);
    // And the lyrics pages on the same server are as they were.
    EXPECT_EQ(m_client->Get("/index2.htm")->status, 200);
    EXPECT_EQ(m_client->Get("/LrcPP.asp?lrckey=")->status, 200);
    // The lyrics download keeps its own 400 for an escaped slash in the id, unaffected by the
    // music routes.
    EXPECT_EQ(m_client->Get("/Down.asp?lrcid=..%2Fx")->status, 400);
}

TEST_F(FilesTest, AFileSwappedForALinkOutIsRefused)
{
    // The song is fetched once first, so the refusal below comes from the swap and not from a bad
    // address.
    const std::string song = firstSong("big file");
    ASSERT_EQ(m_client->Get(song.c_str())->status, 200);
    ASSERT_TRUE(QFile::remove(file("Big - File.mp3")));
    ASSERT_TRUE(QFile::link(m_outside.filePath(u("secret.mp3")), file("Big - File.mp3")));
    // Whether or not the index has caught up yet, the link is not followed out.
    const auto res = m_client->Get(song.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
}

// Turns the watch on and installs a beforePublish hook that, once armed through m_hold, signals
// m_entered and then holds the finished scan until m_release is set or 30 seconds pass.
class RescanTest : public MusicServiceTest
{
protected:
    void fill() override
    {
        ASSERT_TRUE(WriteFileAt(file("Old - Song.mp3"), "old"));
        m_options.watch = true;
        m_options.beforePublish = [this] {
            // exchange clears the flag as it reads it, so only one scan is held and m_entered is
            // set at most once; a second set_value on the same promise would throw.
            if (!m_hold.exchange(false))
                return;
            m_entered.set_value();
            // The 30-second limit keeps a failed test from holding the scan thread for ever.
            m_release.get_future().wait_for(std::chrono::seconds(30));
        };
    }

    std::atomic<bool> m_hold{false};
    std::promise<void> m_entered;
    std::promise<void> m_release;
};

TEST_F(RescanTest, RequestsAnswerFromTheOldIndexWhileARescanRuns)
{
    const std::string path = searchPath(SearchEngine::Tom, u("song"), "all");
    // The Tom reader takes the artist from the lower-cased address, hence "old".
    ASSERT_EQ(search(SearchEngine::Tom, path).rows, QStringList{u("Song/old/")});
    // Armed before the new file is written, so the scan that notices it is the one that gets held.
    m_hold = true;
    auto entered = m_entered.get_future();
    ASSERT_TRUE(WriteFileAt(file("New - Song.mp3"), "new"));
    // The watcher notices the new file and holds its finished scan unpublished.
    const bool scanning = entered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // While the new scan is held, requests must still answer from the old index, complete and
    // without problems.
    const Reading during = search(SearchEngine::Tom, path);
    // Released before ASSERT_TRUE, which could return early and leave the scan held until its
    // 30-second limit.
    m_release.set_value();
    ASSERT_TRUE(scanning);
    EXPECT_EQ(during.rows, QStringList{u("Song/old/")});
    EXPECT_TRUE(during.problems.isEmpty()) << during.problems.join(u("\n")).toStdString();
    Reading after;
    // Polls up to 200 × 50 ms for the published index to show both songs.
    for (int i = 0; i < 200 && after.rows.size() != 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = search(SearchEngine::Tom, path);
    }
    // Equal titles are ordered by artist, so "new" comes before "old".
    EXPECT_EQ(after.rows, QStringList({u("Song/new/"), u("Song/old/")}));
}

} // namespace
