/*
 * Tests the search engine table and the paging state built on it. Engines are made from site
 * hosts, picked by name with Yisou as the fallback, and each gives an address template with {key}
 * and {page} slots chosen by song type. Keys are percent-encoded byte by byte in GB18030.
 * SearchState keeps the engine, the trimmed key and the page across Start, Next and Previous, and
 * returns nullopt when it has nothing to open.
 */
#include "core/search/search_engines.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

TSiteHosts hosts()
{
    // Distinct hosts per engine, with a port on Tom's, show that each template uses its own host
    // and keeps the port.
    TSiteHosts h = DefaultSiteHosts();
    h.Host_Baidu = QStringLiteral("b.test");
    h.Host_Yisou = QStringLiteral("y.test");
    h.Host_Tom = QStringLiteral("t.test:81");
    return h;
}

const TDownServer &engineNamed(const char *name)
{
    // Built once and held in a static, so the returned references stay valid for the whole test
    // run.
    static const QList<TDownServer> engines = InitSearchEngines(hosts());
    return EngineFor(engines, QString::fromLatin1(name));
}

} // namespace

struct KeyCase
{
    const char *key;
    const char *encoded;
};

class SearchKeyTest : public testing::TestWithParam<KeyCase>
{};

// Only ASCII letters and digits stay as they are. A space becomes "+", and every other byte
// becomes "%" with two upper-case hex digits, including "-._*~" and "%".
TEST_P(SearchKeyTest, EncodesEachByte)
{
    EXPECT_EQ(EncodeSearchKey(QString::fromUtf8(GetParam().key)), QString::fromLatin1(GetParam().encoded));
}

// In the emoji case, the bytes that are ASCII digits appear unescaped, by the same rule as plain
// keys.
INSTANTIATE_TEST_SUITE_P(Table, SearchKeyTest,
                         testing::Values(KeyCase{"Abc09xyZ", "Abc09xyZ"}, KeyCase{"a-b c", "a%2Db+c"},
                                         KeyCase{"-._*~!'()", "%2D%2E%5F%2A%7E%21%27%28%29"},
                                         KeyCase{"周", "%D6%DC"}, KeyCase{"mp3 周杰", "mp3+%D6%DC%BD%DC"},
                                         KeyCase{"  ", "++"}, KeyCase{"%+&=#", "%25%2B%26%3D%23"},
                                         // Outside GBK: its four GB18030 bytes.
                                         KeyCase{"😀", "%949%FC6"}, KeyCase{"", ""}));

TEST(SearchEngines, TemplatesPerEngineAndType)
{
    // Baidu's lm value picks the type: mp3 is 0, rm 1, wma 2.
    const TDownServer &baidu = engineNamed("baidu");
    EXPECT_EQ(
        SelectTemplate(baidu, QStringLiteral("mp3")),
        QStringLiteral("http://b.test/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word={key}&lm=0&pn={page}"));
    EXPECT_TRUE(SelectTemplate(baidu, QStringLiteral("rm")).contains(QLatin1String("&lm=1&")));
    EXPECT_TRUE(SelectTemplate(baidu, QStringLiteral("wma")).contains(QLatin1String("&lm=2&")));
    // Everything else, "MP3" included, gives -1, so Baidu's type match is exact and
    // case-sensitive.
    for (const char *other : {"all", "All", "", "MP3", "ogg"})
        EXPECT_TRUE(SelectTemplate(baidu, QString::fromLatin1(other)).contains(QLatin1String("&lm=-1&")))
            << other;
    // Yisou passes the type through unchanged as mimetype.
    EXPECT_EQ(SelectTemplate(engineNamed("yisou"), QStringLiteral("wma")),
              QStringLiteral("http://y.test/search.html?pid=yisou&p={key}&mimetype=wma&b={page}"));
    // Tom lower-cases the type, so "All" becomes mimetype=all.
    EXPECT_EQ(SelectTemplate(engineNamed("tom"), QStringLiteral("All")),
              QStringLiteral("http://t.test:81/searchmp3.php?word={key}&mimetype=all&items={page}"));
    // An unknown default engine searches Yisou.
    EXPECT_EQ(engineNamed("google").ServerName, QStringLiteral("yisou"));
}

// The page values a run of commands opens; "-" is an empty key, refused.
struct PagingCase
{
    // The name becomes the instantiated test's suffix through the lambda at the end of the table.
    const char *name;
    std::vector<std::pair<char, const char *>> steps; // 's' start engine, 'n' next, 'p' previous
    std::vector<const char *> pages;                  // the page value of every opened address
};

class PagingTest : public testing::TestWithParam<PagingCase>
{};

// One SearchState runs the whole list of steps, so each step sees the engine, key and page left by
// the earlier ones.
TEST_P(PagingTest, OpensThePagesInTurn)
{
    SearchState state;
    std::vector<std::string> opened;
    for (const auto &[step, arg] : GetParam().steps) {
        std::optional<QString> address;
        if (step == 's')
            address = state.Start(engineNamed(arg), QStringLiteral(" key "), QStringLiteral("All"));
        else if (step == 'n')
            address = state.Next(QString::fromLatin1(arg));
        else
            address = state.Previous(QString::fromLatin1(arg));
        // Recorded as "none" so that a refused turn still takes its place in the expected list.
        if (!address) {
            opened.push_back("none");
            continue;
        }
        // Start is given " key " with blanks, and every address opened later still carries the
        // key.
        EXPECT_TRUE(address->contains(QLatin1String("key"))) << address->toStdString();
        // The page value is taken after the last "=", since every template ends with its {page}
        // parameter.
        const QString value = address->section(QLatin1Char('='), -1);
        opened.push_back(value.toStdString());
    }
    std::vector<std::string> expected(GetParam().pages.begin(), GetParam().pages.end());
    EXPECT_EQ(opened, expected);
}

// Baidu steps by 30 and Yisou by 20, starting at 1. A previous turn below the step stops at 0
// rather than going negative, and stays there. Starting another engine resets paging to 1 with
// that engine's step, as Tom's step of 1 shows.
INSTANTIATE_TEST_SUITE_P(
    Table, PagingTest,
    testing::Values(PagingCase{"NothingBeforeASearch", {{'n', "all"}, {'p', "all"}}, {"none", "none"}},
                    PagingCase{"Baidu",
                               {{'s', "baidu"},
                                {'n', "all"},
                                {'n', "all"},
                                {'p', "all"},
                                {'p', "all"},
                                {'p', "all"},
                                {'p', "all"}},
                               {"1", "31", "61", "31", "1", "0", "0"}},
                    PagingCase{"Yisou",
                               {{'s', "yisou"}, {'n', "all"}, {'p', "all"}, {'p', "all"}},
                               {"1", "21", "1", "0"}},
                    PagingCase{"TomAfterBaidu",
                               {{'s', "baidu"},
                                {'n', "all"},
                                {'n', "all"},
                                {'s', "tom"},
                                {'n', "all"},
                                {'p', "all"},
                                {'p', "all"}},
                               {"1", "31", "61", "1", "2", "1", "0"}}),
    [](const testing::TestParamInfo<PagingCase> &info) { return std::string(info.param.name); });

TEST(SearchState, EmptyKeyChangesNothingAndTypeIsReadAtEveryTurn)
{
    SearchState state;
    // A blank key is refused before anything is stored, so the state still has no engine.
    EXPECT_EQ(state.Start(engineNamed("tom"), QStringLiteral(" \t "), QStringLiteral("all")), std::nullopt);
    EXPECT_TRUE(state.Engine().ServerName.isEmpty());
    ASSERT_TRUE(state.Start(engineNamed("tom"), QStringLiteral("  周 "), QStringLiteral("mp3")));
    EXPECT_EQ(state.Key(), QStringLiteral("周"));
    // The refused Baidu start leaves the Tom engine and the trimmed key from the accepted start.
    EXPECT_EQ(state.Start(engineNamed("baidu"), QStringLiteral(""), QStringLiteral("all")), std::nullopt);
    EXPECT_EQ(state.Engine().ServerName, QStringLiteral("tom"));
    // The type is passed at each turn, not kept from Start: wma here, rm next.
    EXPECT_EQ(state.Next(QStringLiteral("wma")),
              QStringLiteral("http://t.test:81/searchmp3.php?word=%D6%DC&mimetype=wma&items=2"));
    EXPECT_EQ(state.Previous(QStringLiteral("rm")),
              QStringLiteral("http://t.test:81/searchmp3.php?word=%D6%DC&mimetype=rm&items=1"));
}
