// The music library of the bundled service: what it indexes, how keys match, and how
// it notices changes on disk.

#include "music_library.h"

#include "music_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

// Short form for turning the UTF-8 literals of these tests into QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// "title/artist/album/type" of each result, in order.
QStringList found(const MusicLibrary &library, const QString &key, const QString &type = {},
                  MusicField field = MusicField::Any)
{
    // Each song becomes "title/artist/album/type", so an empty field shows as two slashes in a
    // row, as in "Night///rm".
    QStringList out;
    // The 0 and 1000 leave room for every song these small folders hold.
    for (const MusicSong &s : library.search({key, type, field}, 0, 1000).songs)
        out << s.title + u("/") + s.artist + u("/") + s.album + u("/") + s.type;
    return out;
}

// Each test builds its files under a fresh temporary folder; write gives plain bytes that carry no
// tag, tagged gives a real MP3 with an ID3v2 tag.
class MusicLibraryTest : public testing::Test
{
protected:
    QString path(const char *relative) const { return m_dir.filePath(u(relative)); }
    void write(const char *relative, const QByteArray &bytes = "x")
    {
        // ASSERT_TRUE inside a void helper only leaves the helper; the test carries on after a
        // failed write.
        ASSERT_TRUE(WriteFileAt(path(relative), bytes));
    }
    void tagged(const char *relative, const char *title, const char *artist, const char *album = "")
    {
        ASSERT_TRUE(WriteTaggedMp3(path(relative), u(title), u(artist), u(album)));
    }

    QTemporaryDir m_dir;
};

// An ID3v1 tag as older tools wrote it: GBK bytes in the Latin-1 fields.
QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album)
{
    // Every text field is cut or padded with NULs to exactly 30 bytes, so the tag comes to 3 + 3 ×
    // 30 + 4 (year) + 30 (comment) + 1 (genre 255) = 128 bytes, the fixed ID3v1 size.
    const auto field = [](QByteArray value) { return value.leftJustified(30, '\0', true); };
    return "TAG" + field(title) + field(artist) + field(album) + QByteArray(4, '\0') + QByteArray(30, '\0') +
           QByteArray(1, char(255));
}

// Tags win where present; without them a file falls back to its name: "Blue Band - Rain" gives
// artist then title, "Night" gives only a title, and only the first " - " splits, so "Up - Down -
// Town" gives artist "Up" and title "Down - Town". The type is the lower-cased extension.
TEST_F(MusicLibraryTest, TakesTagsElseTheFileName)
{
    tagged("a/track01.mp3", "海边的信", "陈远", "海边");
    // Only the artist comes from the tag here, and the table expects the title from the name, so
    // the fallback works field by field, not per file.
    tagged("a/Wrong - Name.mp3", "", "标签歌手"); // artist tag, no title tag
    write("b/Blue Band - Rain.wma");
    write("b/Night.rm");
    write("b/Up - Down - Town.ogg");
    write("b/LOUD.MP3");
    write("b/deep/er/Flac One.FLAC");
    write("b/cover.jpg");
    write("b/notes.txt");
    // The ID3v1 fields hold GBK bytes that must be read as GBK; the album's single byte is not GBK
    // text and must still come out as the table shows.
    write("c/old.mp3",
          MpegFrames() + id3v1("\xb3\xc7\xca\xd0\xd2\xb9\xb3\xb5", "\xb0\xd7\xf0\xd8", "Caf\xe9"));
    MusicLibrary library({m_dir.path()});
    library.rescan();

    const std::pair<const char *, const char *> cases[] = {
        {"海边的信", "海边的信/陈远/海边/mp3"},
        {"name", "Name/标签歌手//mp3"},
        {"rain", "Rain/Blue Band//wma"},
        {"night", "Night///rm"},
        {"town", "Down - Town/Up//ogg"},
        {"loud", "LOUD///mp3"},
        {"flacone", "Flac One///flac"},
        {"城市夜车", "城市夜车/白鹭/Café/mp3"},
        {"cover", ""},
        {"notes", ""},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(found(library, u(key)).join(u("|")), u(expected)) << key;
    // Ten files were written; cover.jpg and notes.txt are not audio, leaving 8.
    EXPECT_EQ(library.size(), 8);
}

struct OrderCase
{
    const char *key;
    const char *expected; // titles/artists, "|" between
};

class MusicOrderTest : public MusicLibraryTest, public testing::WithParamInterface<OrderCase>
{};

// Eight tagged files where "rain" sits in different places: the whole title, the start of a title,
// the start of an artist, a later word of a title, an album, and the file name alone.
TEST_P(MusicOrderTest, BestMatchesFirst)
{
    tagged("1.mp3", "Rain", "Zed");
    tagged("2.mp3", "Rain", "Amy");
    tagged("3.mp3", "Rainbow", "Bob");
    tagged("4.mp3", "Purple Rain", "Cat");
    tagged("5.mp3", "Song", "Rain Man");
    tagged("6.mp3", "Other", "Dan", "Rain Album");
    tagged("rain-file.mp3", "X", "Eve");
    tagged("7.mp3", "Ｆｕｌｌ　Ｗｉｄｔｈ", "Ｆａｙ");
    MusicLibrary library({m_dir.path()});
    library.rescan();
    QStringList titles;
    for (const MusicSong &s : library.search({u(GetParam().key), {}, MusicField::Any}, 0, 100).songs)
        titles << s.title + u("/") + s.artist;
    EXPECT_EQ(titles.join(u("|")), u(GetParam().expected));
}

// Exact titles come first, the tie broken by artist ("Amy" before "Zed", though Zed's file was
// written first), then a title prefix, an artist prefix, a later word in a title, the album, and
// last the file name, the only place where "X/Eve" holds the key.
const char kRainOrder[] = "Rain/Amy|Rain/Zed|Rainbow/Bob|Song/Rain Man|Purple Rain/Cat|Other/Dan|X/Eve";

// Case, full width, blanks and punctuation in the key are ignored, words may span fields in either
// order, and a key left empty after folding matches nothing rather than everything.
INSTANTIATE_TEST_SUITE_P(Keys, MusicOrderTest,
                         testing::Values(OrderCase{"rain", kRainOrder}, OrderCase{"RAIN", kRainOrder},
                                         OrderCase{"ｒａｉｎ", kRainOrder},
                                         OrderCase{" r a-i n ", kRainOrder},
                                         OrderCase{"purplerain", "Purple Rain/Cat"},
                                         OrderCase{"amy rain", "Rain/Amy"}, OrderCase{"rain amy", "Rain/Amy"},
                                         OrderCase{"full width", "Ｆｕｌｌ　Ｗｉｄｔｈ/Ｆａｙ"},
                                         OrderCase{"FAY", "Ｆｕｌｌ　Ｗｉｄｔｈ/Ｆａｙ"}, OrderCase{"", ""},
                                         OrderCase{"  ", ""}, OrderCase{"-!", ""}, OrderCase{"snow", ""}));

struct TypeCase
{
    const char *type;
    const char *expected;
};

class MusicTypeTest : public MusicLibraryTest, public testing::WithParamInterface<TypeCase>
{};

// Seven files share one stem and differ only in extension, so the type filter alone decides what
// is found; the result is sorted because only the set matters. Type names compare without case,
// "all" and "" mean no filter, and an unknown type finds nothing.
TEST_P(MusicTypeTest, FiltersByType)
{
    for (const char *name :
         {"Tune.mp3", "Tune.wma", "Tune.rm", "Tune.ogg", "Tune.flac", "Tune.m4a", "Tune.wav"})
        write((QByteArray("t/") + name).constData());
    MusicLibrary library({m_dir.path()});
    library.rescan();
    QStringList types;
    for (const MusicSong &s : library.search({u("tune"), u(GetParam().type), MusicField::Any}, 0, 100).songs)
        types << s.type;
    types.sort();
    EXPECT_EQ(types.join(u(",")), u(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Types, MusicTypeTest,
                         testing::Values(TypeCase{"all", "flac,m4a,mp3,ogg,rm,wav,wma"},
                                         TypeCase{"", "flac,m4a,mp3,ogg,rm,wav,wma"}, TypeCase{"mp3", "mp3"},
                                         TypeCase{"WMA", "wma"}, TypeCase{"rm", "rm"}, TypeCase{"aac", ""}));

// Only real files under the folder count: links out (to a file or a folder), hidden folders,
// dot-files, a link to a hidden file and a broken link are all left out. The second link to sub
// and the loop back to the root must neither repeat "Linked" nor keep the walk from ending, so
// exactly two songs remain.
TEST_F(MusicLibraryTest, IndexesOnlyWhatIsInsideTheFolder)
{
    QTemporaryDir outside;
    ASSERT_TRUE(WriteFileAt(outside.filePath(u("Far - Away.mp3")), "secret"));
    ASSERT_TRUE(WriteFileAt(outside.filePath(u("dir/Far - Dir.mp3")), "secret"));
    write("music/Near - Song.mp3");
    write("music/.hidden/Near - Hidden.mp3");
    write("music/.Near - Dot.mp3");
    write("music/sub/Near - Linked.mp3");
    const QString root = path("music");
    ASSERT_TRUE(QFile::link(outside.filePath(u("Far - Away.mp3")), root + u("/Far - Away.mp3")));
    ASSERT_TRUE(QFile::link(outside.filePath(u("dir")), root + u("/far")));
    ASSERT_TRUE(QFile::link(root + u("/.hidden/Near - Hidden.mp3"), root + u("/Near - Unhidden.mp3")));
    ASSERT_TRUE(QFile::link(root + u("/no such file.mp3"), root + u("/Near - Broken.mp3")));
    ASSERT_TRUE(QFile::link(root + u("/sub"), root + u("/sub again"))); // the same folder twice
    ASSERT_TRUE(QFile::link(root, root + u("/sub/loop")));              // a loop
    MusicLibrary library({root});
    library.rescan();

    EXPECT_EQ(found(library, u("near")), QStringList({u("Linked/Near//mp3"), u("Song/Near//mp3")}));
    EXPECT_TRUE(found(library, u("far")).isEmpty());
    EXPECT_EQ(library.size(), 2);
}

TEST_F(MusicLibraryTest, SeveralFoldersKeepTheirOwnIds)
{
    write("one/Same - Name.mp3", "first");
    write("two/Same - Name.mp3", "second");
    // "one" is listed twice, yet the search below still expects 2 songs, not 3.
    MusicLibrary library({path("one"), path("two"), path("one")});
    library.rescan();
    const MusicResults results = library.search({u("same"), {}, MusicField::Any}, 0, 10);
    ASSERT_EQ(results.total, 2);
    // Two files with the same relative name in different folders get different ids.
    EXPECT_NE(results.songs[0].id, results.songs[1].id);
    for (const MusicSong &s : results.songs) {
        EXPECT_TRUE(QRegularExpression(u("^[0-9a-f]{16}$")).match(s.id).hasMatch()) << s.id.toStdString();
        // open(id) gives the file whose size the index reported.
        EXPECT_EQ(library.open(s.id)->size(), s.size);
    }
}

// watch feeds options.watch and rescanMs feeds options.rescanInterval.
struct WatchCase
{
    bool watch;
    int rescanMs;
};

class MusicWatchTest : public MusicLibraryTest, public testing::WithParamInterface<WatchCase>
{
protected:
    // Polls the index for at most ten seconds.
    static bool eventually(const std::function<bool()> &done)
    {
        // 200 tries 50 ms apart make the ten seconds, and one last try follows the final sleep.
        for (int i = 0; i < 200; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
};

// Runs once with the watch and a one-minute rescan, and once without the watch and a 100 ms
// rescan; either way each change must show within the ten seconds of eventually.
TEST_P(MusicWatchTest, NoticesAddedChangedAndRemovedFiles)
{
    write("old/Some - Song.mp3");
    MusicLibraryOptions options;
    options.watch = GetParam().watch;
    options.rescanInterval = std::chrono::milliseconds(GetParam().rescanMs);
    MusicLibrary library({m_dir.path()}, options);
    library.start();
    // start has already indexed the existing file when it returns, as this check relies on.
    ASSERT_EQ(library.size(), 1);

    // In a folder made after the start, so that it must be found and watched first.
    write("new/deeper/Fresh - Arrival.mp3");
    EXPECT_TRUE(eventually([&] { return found(library, u("arrival")).size() == 1; }));
    // Rewriting the same path with a tag must be noticed as a change, not only new paths.
    tagged("new/deeper/Fresh - Arrival.mp3", "Changed Title", "Fresh");
    EXPECT_TRUE(eventually([&] { return found(library, u("changed title")).size() == 1; }));
    ASSERT_TRUE(QFile::remove(path("old/Some - Song.mp3")));
    EXPECT_TRUE(eventually([&] { return found(library, u("song")).isEmpty(); }));
    // After all three changes the index holds exactly the changed file.
    EXPECT_EQ(found(library, u("fresh")), QStringList{u("Changed Title/Fresh//mp3")});
}

// With the watch, a rescan a minute would come too late: the change must be reported.
INSTANTIATE_TEST_SUITE_P(Ways, MusicWatchTest,
                         testing::Values(WatchCase{true, 60'000}, WatchCase{false, 100}));

} // namespace
