/*
 * Tests how search result pages turn into result rows. Fixture pages are loaded as lists of page
 * elements and read per engine name with the default site hosts into ResultRow lists, which are
 * compared with expected lists as a whole. The row filter, the tail-of-address helper, the
 * engine-page test per address, the progress bar rule and the address column width are each
 * checked with small hand-made inputs.
 */
#include "core/search/result_page.h"
#include "core/search/search_engines.h"

#include "support/page_fixture.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace sorvane {
// Declared inside namespace sorvane so that gtest finds it by argument-dependent lookup and prints
// a mismatched row field by field instead of as raw bytes.
void PrintTo(const ResultRow &r, std::ostream *os)
{
    *os << '{' << r.SongName.toStdString() << " | " << r.Singer.toStdString() << " | "
        << r.Album.toStdString() << " | " << r.SongType.toStdString() << " | " << r.Url.toStdString() << " | "
        << r.Icon << '}';
}
} // namespace sorvane

namespace {

TSiteHosts hosts()
{
    TSiteHosts h = DefaultSiteHosts(); // every engine on 127.0.0.1:8760, blocked prefix http://0.0.0.0
    return h;
}

// The non-empty check keeps a missing or unparsable fixture from passing as a page that simply has
// no rows, which the unknown-engine test would otherwise accept.
QList<ResultRow> readFixture(const char *engine, const char *file)
{
    const QList<DomElement> elements =
        LoadPageElements(QStringLiteral(SORVANE_FIXTURES_DIR "/search/") + QString::fromLatin1(file));
    EXPECT_FALSE(elements.isEmpty()) << file;
    return ReadResultPage(QString::fromLatin1(engine), elements, hosts());
}

// Fields follow ResultRow's order (song, singer, album, type, address, icon). UTF-8 conversion
// lets the expected rows be written with Chinese literals.
ResultRow row(const char *song, const char *singer, const char *album, const char *type, const char *url,
              int icon)
{
    return ResultRow{QString::fromUtf8(song), QString::fromUtf8(singer), QString::fromUtf8(album),
                     QString::fromUtf8(type), QString::fromUtf8(url),    icon};
}

} // namespace

TEST(ResultPage, BaiduRowsCarryFieldsAndSkipEmptyAndBlockedSongs)
{
    // The icon follows the type: mp3 gives 0, wma 1 and rm 2. The extensionless address falls back
    // to 0.
    const QList<ResultRow> expected = {
        row("晴天", "周杰伦", "叶惠美", "mp3", "http://songs.example/music/qingtian.mp3", 0),
        // Two pieces: the album of the song before.
        row("七里香", "周杰伦", "叶惠美", "wma", "http://songs.example/a/qilixiang.wma", 1),
        // No "-": singer and album of the songs before.
        row("稻香", "周杰伦", "叶惠美", "rm", "http://songs.example/a/daoxiang.rm", 2),
        // The empty inner text added nothing; a title without the notice still gives its
        // address; a fourth piece is ignored.
        row("无声明", "歌手乙", "专辑乙", "mp3", "http://songs.example/a/nonotice.mp3", 0),
        // The blocked song left its album behind; an address without "." is its own type.
        row("无后缀", "某人", "某专辑", "http://songhost/nodot", "http://songhost/nodot", 0)};
    EXPECT_EQ(readFixture("baidu", "baidu_page.json"), expected);
}

TEST(ResultPage, YisouRowsAreEmittedAtSingerLinks)
{
    // The first title keeps its surrounding blanks, so Yisou song names are not trimmed. The
    // second row has the same album as the first, and the third row's album equals its singer.
    const QList<ResultRow> expected = {
        row(" 林间晨光 ", "青禾乐队", "晨光专辑", "mp3", "http://songs.example/y/lin.mp3", 0),
        row("海边的信", "陈远", "晨光专辑", "wma", "http://songs.example/y/hai.wma", 1),
        row("星河", "白鹭", "白鹭", "rm", "http://songs.example/y/xing.rm", 2)};
    EXPECT_EQ(readFixture("yisou", "yisou_page.json"), expected);
}

TEST(ResultPage, TomRowsKeepSingerAndAlbumAsTheirLowerCaseAddresses)
{
    // Singer and album stay percent-encoded, lower-case and undecoded. The rmvb type gets icon 0,
    // like any type other than wma and rm.
    const QList<ResultRow> expected = {
        row("雨后的风", "%cb%d5%c7%e7", "%d3%ea%ba%f3", "wma", "http://songs.example/t/yu.wma", 1),
        row("文件", "%cb%d5%c7%e7", "%ce%c4", "rm", "http://songs.example/t/file.rm", 2),
        row("电影", "%c4%b3", "%b5%e7", "rmvb", "http://songs.example/t/film.rmvb", 0)};
    EXPECT_EQ(readFixture("tom", "tom_page.json"), expected);
}

TEST(ResultPage, UnknownEngineFindsNothing)
{
    // Reading follows the engine name, not the page, so Yisou's rules find nothing on a Baidu page
    // and an empty name finds nothing at all.
    EXPECT_TRUE(readFixture("", "baidu_page.json").isEmpty());
    EXPECT_TRUE(readFixture("yisou", "baidu_page.json").isEmpty());
}

TEST(ResultPage, LastDotTailAndRowFilter)
{
    EXPECT_EQ(LastDotTail(QStringLiteral("a.b.MP3")), QStringLiteral("MP3"));
    EXPECT_EQ(LastDotTail(QStringLiteral("nodot")), QStringLiteral("nodot"));
    EXPECT_EQ(LastDotTail(QStringLiteral("end.")), QString());
    // The second field is the address. Here it is only blanks, so no row is made.
    TMusic music{QStringLiteral("歌"), QStringLiteral(" \t"), QStringLiteral("mp3"), {}, {}};
    EXPECT_EQ(MakeResultRow(music, QStringLiteral("http://0.0.0.0")), std::nullopt);
    // The blocked prefix refuses the row even when it is not at the start of the address.
    music.Url = QStringLiteral("x http://0.0.0.0/a.mp3");
    EXPECT_EQ(MakeResultRow(music, QStringLiteral("http://0.0.0.0")), std::nullopt);
    // Only A to Z are lowered; the address keeps its blanks.
    music.Url = QStringLiteral(" HTTP://H/ÄB.WMA ");
    music.SongType = QStringLiteral("WMA");
    // The upper-case type still selects the WMA icon.
    const std::optional<ResultRow> r = MakeResultRow(music, QStringLiteral("http://0.0.0.0"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Url, QStringLiteral(" http://h/Äb.wma "));
    EXPECT_EQ(r->Icon, kResultIconWma);
}

// One table row: engine name, the address the browser reached, and whether it counts as that
// engine's result page.
struct EnginePageCase
{
    const char *engine;
    const char *address;
    bool result;
};

class EnginePageTest : public testing::TestWithParam<EnginePageCase>
{};

TEST_P(EnginePageTest, MarkerPerEngine)
{
    // Each engine gets its own host, so an address can only match the engine whose host it names.
    TSiteHosts h = hosts();
    h.Host_Baidu = QStringLiteral("mp3.b.test");
    h.Host_Yisou = QStringLiteral("y.test");
    h.Host_Tom = QStringLiteral("t.test");
    EXPECT_EQ(
        IsEnginePage(QString::fromLatin1(GetParam().engine), h, QString::fromLatin1(GetParam().address)),
        GetParam().result)
        << GetParam().engine << " " << GetParam().address;
}

// Baidu needs plain http and the /m path; https or a bare host is refused. Yisou needs
// /search.html, while Tom also accepts https with /searchmp3.php. An empty engine name accepts
// about:blank.
INSTANTIATE_TEST_SUITE_P(Table, EnginePageTest,
                         testing::Values(EnginePageCase{"baidu", "http://mp3.b.test/m?word=x", true},
                                         EnginePageCase{"baidu", "https://mp3.b.test/m", false},
                                         EnginePageCase{"baidu", "http://mp3.b.test", false},
                                         EnginePageCase{"yisou", "http://y.test/search.html?p=x", true},
                                         EnginePageCase{"yisou", "http://y.test/other.html", false},
                                         EnginePageCase{"tom", "https://t.test/searchmp3.php", true},
                                         EnginePageCase{"tom", "http://T.test/", false},
                                         EnginePageCase{"", "about:blank", true}));

// Rule shown by the cases: if the position is at most half the maximum minus 10, the bar's maximum
// is that half; otherwise it is the full maximum. For 1000, 400 ≤ 490 gives 500 and 495 > 490
// gives 1000. The maximum may shrink again, but the position is kept as the larger of old and new.
TEST(ResultPage, ProgressFollowsHalfTheMaximumAndNeverMovesBack)
{
    ProgressBarState bar{100, 0};
    bar = SearchProgress(bar, 400, 1000);
    EXPECT_EQ(bar.maximum, 500);
    EXPECT_EQ(bar.position, 400);
    bar = SearchProgress(bar, 495, 1000);
    EXPECT_EQ(bar.maximum, 1000);
    EXPECT_EQ(bar.position, 495);
    bar = SearchProgress(bar, 8, 1000);
    EXPECT_EQ(bar.maximum, 500);
    EXPECT_EQ(bar.position, 495);
    // Halves to even: 25 / 2 = 12.5 gives 12, so 2 is at most 12 - 10.
    EXPECT_EQ(SearchProgress({}, 2, 25).maximum, 12);
    EXPECT_EQ(SearchProgress({}, 3, 25).maximum, 25);
}

TEST(ResultPage, AddressColumnCountsBytes)
{
    // No rows gives no width. The width is taken from the addresses' byte counts, so a Chinese
    // character weighs more than a Latin one.
    EXPECT_EQ(AddressColumnWidth({}), 0);
    EXPECT_EQ(AddressColumnWidth({row("", "", "", "", "abc", 0), row("", "", "", "", "周a", 0)}), 18);
}
