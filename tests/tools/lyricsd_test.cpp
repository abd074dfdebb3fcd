// The bundled lyrics service: matching names to lyrics files and its pages over HTTP.

#include "core/util/encoding.h"
#include "lyrics_library.h"
#include "lyrics_service.h"

#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

// Each test gets a fresh temporary folder that SetUp fills with lyrics files at several depths, so
// matching is checked across subfolders; the folder and everything in it go away with m_dir when
// the test ends.
class LyricsLibraryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both the base name and the ar/ti tags say the same thing here, so the exact, blank-free
        // and swapped rows of the table can all reach this one file.
        add("周杰伦 - 晴天.lrc", "[ar:周杰伦]\n[ti:晴天]\n[00:01.00]x\n");
        // Its body has no tags, so the swapped row in MatchingTable can only succeed from the
        // "artist - title" base name.
        add("sub/陈远 - 海边的信.lrc", "[00:01.00]no tags\n");
        // The name carries nothing usable and the tags come title first, so the "from the tags"
        // row only matches if tag order does not matter.
        add("deep/er/track05.lrc", "[ti:雨后的风]\n[ar:苏晴]\n");
        // GBK bytes of "[ti:城市夜车]" from an older editor.
        add("gbk.lrc", QByteArray("[ar:\xb0\xd7\xf0\xd8]\r\n[ti:\xb3\xc7\xca\xd0\xd2\xb9\xb3\xb5]\r\n"));
        // Full-width letters and a full-width dash, with empty content: the "abc - song" and
        // "ABC-SONG" rows reach it only if width, case and blanks are all folded away from the
        // base name.
        add("Ａｂｃ － Ｓｏｎｇ.lrc", "");
        // This file and the next share one title under two artists, so a key giving that title
        // alone is ambiguous and the table expects no match at all.
        add("两首 - 同名.lrc", "[ti:同名]\n");
        add("另一位 - 同名.lrc", "[ti:同名]\n");
        // Its tags would match, but the extension is not .lrc; it shows that files of other types
        // stay out of the index.
        add("not-lyrics.txt", "[ti:晴天]\n");
    }

    // Writes the bytes as given, with no re-encoding, creating missing folders first. Because
    // ASSERT_TRUE sits in a void helper, a failed open only returns from add, and the calling test
    // keeps running.
    void add(const char *relative, const QByteArray &content)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Maps "no match" (an empty id) to an empty string, so table rows can expect "" and matched
    // rows compare display names rather than opaque ids.
    QString matchedName(LyricsLibrary &library, const char *audio)
    {
        const QString id = library.match(QString::fromUtf8(audio));
        return id.isEmpty() ? QString() : library.displayName(id);
    }

    QTemporaryDir m_dir;
};

TEST_F(LyricsLibraryTest, MatchingTable)
{
    LyricsLibrary library(m_dir.path());
    const std::pair<const char *, const char *> cases[] = {
        {"周杰伦 - 晴天.mp3", "周杰伦 - 晴天"},     // exact base name
        {"周杰伦-晴天.wma", "周杰伦 - 晴天"},       // blanks do not count
        {"晴天 - 周杰伦.mp3", "周杰伦 - 晴天"},     // title - artist
        {"海边的信 - 陈远.mp3", "陈远 - 海边的信"}, // swapped, from the base name only
        {"苏晴 - 雨后的风.mp3", "苏晴 - 雨后的风"}, // from the tags
        {"白鹭 - 城市夜车.mp3", "白鹭 - 城市夜车"}, // tags of a GBK file
        {"城市夜车.rm", "白鹭 - 城市夜车"},         // title alone, unique
        {"abc - song.mp3", "Ａｂｃ － Ｓｏｎｇ"},   // full width and case folded
        {"ABC-SONG", "Ａｂｃ － Ｓｏｎｇ"},
        {"同名.mp3", ""}, // title alone, not unique
        {"没有 - 这首.mp3", ""},
        {".mp3", ""},
        {"", ""},
    };
    // Streaming the audio name makes a failing row identifiable in the output.
    for (const auto &[audio, expected] : cases)
        EXPECT_EQ(matchedName(library, audio), QString::fromUtf8(expected)) << audio;
}

TEST_F(LyricsLibraryTest, IdsAreOpaqueAndOnlyNameIndexedFiles)
{
    LyricsLibrary library(m_dir.path());
    const QString id = library.match(QStringLiteral("周杰伦 - 晴天.mp3"));
    ASSERT_FALSE(id.isEmpty());
    // An id is exactly sixteen lowercase hex digits, nothing that looks like a path.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(id).hasMatch());
    // file returns the stored bytes unchanged, not re-encoded.
    EXPECT_EQ(library.file(id), QByteArray("[ar:周杰伦]\n[ti:晴天]\n[00:01.00]x\n"));
    // A relative path passed where an id belongs must give nullopt instead of being resolved
    // inside the folder.
    EXPECT_EQ(library.file(QStringLiteral("../gbk.lrc")), std::nullopt);
    EXPECT_EQ(library.file(QStringLiteral("0000000000000000")), std::nullopt);
}

TEST_F(LyricsLibraryTest, PicksUpAddedAndChangedFiles)
{
    LyricsLibrary library(m_dir.path());
    EXPECT_TRUE(library.match(QStringLiteral("新歌.mp3")).isEmpty());
    add("新歌.lrc", "[ti:新歌]\n");
    add("gbk.lrc", "[ti:改了名字]\n");
    // The writes above are checked only after this explicit rescan; afterwards the new file must
    // match, the old title of the rewritten gbk.lrc must no longer match, and its new title must.
    library.rescan();
    EXPECT_FALSE(library.match(QStringLiteral("新歌.mp3")).isEmpty());
    EXPECT_TRUE(library.match(QStringLiteral("城市夜车.mp3")).isEmpty());
    EXPECT_FALSE(library.match(QStringLiteral("改了名字.mp3")).isEmpty());
}

// Reuses the same files, builds the library after LyricsLibraryTest::SetUp has written them, and
// serves its pages from a local test server; m_library is declared before m_service, which is
// given a reference to it, so the library is destroyed after the service.
class LyricsServiceTest : public LyricsLibraryTest
{
protected:
    void SetUp() override
    {
        LyricsLibraryTest::SetUp();
        m_library = std::make_unique<LyricsLibrary>(m_dir.path());
        m_service = std::make_unique<LyricsService>(*m_library);
        // Routes are installed before start, so the server never runs without them.
        m_service->install(m_server.server());
        ASSERT_TRUE(m_server.start());
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        m_client->set_url_encode(false); // send the target exactly as a browser would
    }

    TestHttpServer m_server;
    std::unique_ptr<LyricsLibrary> m_library;
    std::unique_ptr<LyricsService> m_service;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_F(LyricsServiceTest, AnswerPageRowsAndIdListInRequestOrder)
{
    // Names as the program sends them: GB18030 percent-escapes, "||" after each.
    const QStringList names = {QStringLiteral("晴天 - 周杰伦.mp3"), QStringLiteral("无 & 词 #1.mp3"),
                               QStringLiteral("城市夜车.mp3")};
    // Each name is followed by "||", the last one too, so the trailing separator must not create a
    // fourth empty row, as the reitem3 check below confirms.
    std::string query = "/LrcPP.asp?lrckey=";
    for (const QString &n : names)
        query += PercentEncodeGb18030(n).toStdString() + "||";
    const auto res = m_client->Get(query.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const QString page = QString::fromStdString(res->body);
    EXPECT_TRUE(page.contains(QStringLiteral("id=\"okhtml\"")));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"reitem%1\"").arg(i))) << i;
    EXPECT_FALSE(page.contains(QStringLiteral("reitem3")));
    // The echoed name comes back with its "&" escaped as an HTML entity.
    EXPECT_TRUE(page.contains(QStringLiteral("无 &amp; 词 #1.mp3"))) << page.toStdString();
    const QString first = m_library->match(names[0]);
    const QString third = m_library->match(names[2]);
    EXPECT_TRUE(page.contains(QStringLiteral("\"qavot://") + first + QStringLiteral("||") + third +
                              QStringLiteral("|\"")))
        << page.toStdString();
}

TEST_F(LyricsServiceTest, DownloadGivesTheStoredLyricsInUtf8)
{
    // Stored in GBK by an older editor; sent as UTF-8, line ends untouched.
    const QString id = m_library->match(QStringLiteral("城市夜车.mp3"));
    const auto res = m_client->Get(("/Down.asp?lrcid=" + id.toStdString()).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "[ar:白鹭]\r\n[ti:城市夜车]\r\n");
}

TEST_F(LyricsServiceTest, BadRequestsGetAClearStatus)
{
    // Unknown ids give 404, while malformed, missing or empty parameters give 400; an empty lrckey
    // is still a valid, empty answer page. Every reply, errors included, must carry a body.
    const std::pair<const char *, int> cases[] = {
        {"/Down.asp?lrcid=0123456789abcdef", 404},
        {"/Down.asp?lrcid=..%2Fgbk.lrc", 400},
        {"/Down.asp", 400},
        {"/Down.asp?lrcid=", 400},
        {"/LrcPP.asp", 400},
        {"/no/such/page", 404},
        {"/index2.htm", 200},
        {"/Qavot/help/", 200},
        {"/Qavot/beta/", 200},
        {"/LrcPP.asp?lrckey=", 200},
    };
    for (const auto &[path, status] : cases) {
        const auto res = m_client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, status) << path;
        EXPECT_FALSE(res->body.empty()) << path;
    }
    std::string many = "/LrcPP.asp?lrckey=";
    // i runs from 0 to kMaxNames inclusive, so kMaxNames + 1 names are sent, one more than
    // allowed, and the request must be refused with 400.
    for (int i = 0; i <= LyricsService::kMaxNames; ++i)
        many += "a||";
    EXPECT_EQ(m_client->Get(many.c_str())->status, 400);
    // Still serving after all of that.
    EXPECT_EQ(m_client->Get("/index2.htm")->status, 200);
}

} // namespace

namespace {

// A link may name any file of the machine, and a file may grow after it was indexed:
// only regular files inside the library, within the size cap, are ever served.
TEST(LyricsLibraryBounds, LinksLeadingOutAndFilesGrownPastTheCapAreNotServed)
{
    QTemporaryDir library;
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.txt"));
    QFile s(secret);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("root:x:0:0\n");
    s.close();
    // A link inside the library leading to a file outside it; the passwd.mp3 check below expects
    // it never to be indexed.
    ASSERT_TRUE(QFile::link(secret, library.filePath(QStringLiteral("passwd.lrc"))));
    const QString grown = library.filePath(QStringLiteral("grown.lrc"));
    QFile g(grown);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("[00:01.00]x\n");
    g.close();

    LyricsLibrary lyrics(library.path());
    EXPECT_TRUE(lyrics.match(QStringLiteral("passwd.mp3")).isEmpty());
    const QString id = lyrics.match(QStringLiteral("grown.mp3"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(lyrics.file(id).has_value());

    // Appending 5 MiB after indexing pushes the file past the size cap, so file(id) must check the
    // size again when serving rather than rely on what the index recorded.
    ASSERT_TRUE(g.open(QIODevice::Append));
    g.write(QByteArray(5 * 1024 * 1024, 'x'));
    g.close();
    EXPECT_FALSE(lyrics.file(id).has_value());
    // Replaced by a link leading out after it was indexed.
    ASSERT_TRUE(QFile::remove(grown));
    ASSERT_TRUE(QFile::link(secret, grown));
    EXPECT_FALSE(lyrics.file(id).has_value());
}

} // namespace
