// The lyrics index: what it reads of each file, and how it keeps itself current in the
// background, so that requests read the last index and never scan the folder themselves.

#include "lyrics_library.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

using namespace sorvane;
using namespace sorvane::lyricsd;
using namespace sorvane::test;

namespace {

using namespace std::chrono_literals;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class LyricsWatchTest : public testing::Test
{
protected:
    void write(const char *relative, const QByteArray &content)
    {
        const QString path = m_dir.filePath(u(relative));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(WriteBytes(path, content));
    }

    // Polls for at most ten seconds.
    static bool eventually(const std::function<bool()> &done)
    {
        for (int i = 0; i < 200; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return done();
    }

    QTemporaryDir m_dir;
};

struct TagCase
{
    const char *name;
    QByteArray content;
    const char *audio;    // the song asked for
    const char *expected; // the lyrics found, as shown
};

void PrintTo(const TagCase &c, std::ostream *out)
{
    *out << c.name;
}

class LyricsTagsTest : public LyricsWatchTest, public testing::WithParamInterface<TagCase>
{};

TEST_P(LyricsTagsTest, ReadsTheTagsAtTheTop)
{
    write("lyrics.lrc", GetParam().content);
    LyricsLibrary library(m_dir.path());
    const QString id = library.match(u(GetParam().audio));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(library.displayName(id), u(GetParam().expected));
}

QByteArray longUtf8Lyrics()
{
    QByteArray lines = "[ar:苏晴]\n[ti:长歌]\n[al:ab]\n";
    // Past the 16 KiB read for tags, which then end inside a character.
    while (lines.size() < 20 * 1024)
        lines += "[00:01.00]很长很长的一行歌词\n";
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LyricsTagsTest,
    testing::Values(
        TagCase{"Utf8", "[ar:白鹭]\n[ti:晨光]\n[00:01.00]x\n", "白鹭 - 晨光.mp3", "白鹭 - 晨光"},
        TagCase{"ByteOrderMark", "\xEF\xBB\xBF[ar:白鹭]\r\n[ti:晨光]\r\n", "晨光 - 白鹭.mp3", "白鹭 - 晨光"},
        TagCase{"UpperCaseAndBlanks", "  [AR : 白鹭 ]\n\t[Ti:晨光]\n", "白鹭-晨光.wma", "白鹭 - 晨光"},
        // "乚" in GBK ends in the byte of "]".
        TagCase{"GbkWithBracketByte", "[ar:\xb0\xd7\xf0\xd8]\r\n[ti:\x81\x5d\xb8\xe8]\r\n", "白鹭 - 乚歌.mp3",
                "白鹭 - 乚歌"},
        TagCase{"LongerThanTheHead", longUtf8Lyrics(), "苏晴 - 长歌.mp3", "苏晴 - 长歌"},
        TagCase{"LaterTagWins", "[ti:旧名]\n[ti:晨光]\n[ar:白鹭]\n", "晨光.mp3", "白鹭 - 晨光"},
        TagCase{"NoTags", "[00:01.00]x\n", "lyrics.mp3", "lyrics"}),
    [](const testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

struct WatchCase
{
    bool watch;
    int rescanMs;
};

class LyricsWatchWaysTest : public LyricsWatchTest, public testing::WithParamInterface<WatchCase>
{};

TEST_P(LyricsWatchWaysTest, NoticesAddedChangedAndRemovedFiles)
{
    write("old/陈远 - 海边的信.lrc", "[00:01.00]海边\n");
    LyricsLibraryOptions options;
    options.watch = GetParam().watch;
    options.rescanInterval = std::chrono::milliseconds(GetParam().rescanMs);
    LyricsLibrary library(m_dir.path(), options);
    library.start();
    ASSERT_EQ(library.size(), 1);

    // In a folder made after the start, so that it must be found and watched first.
    write("new/deeper/苏晴 - 雨后的风.lrc", "[00:01.00]风\n");
    EXPECT_TRUE(eventually([&] { return !library.match(u("苏晴 - 雨后的风.mp3")).isEmpty(); }));
    write("new/deeper/苏晴 - 雨后的风.lrc", "[ar:苏晴]\n[ti:晴天以后]\n[00:01.00]风\n");
    EXPECT_TRUE(eventually([&] { return !library.match(u("晴天以后.mp3")).isEmpty(); }));
    ASSERT_TRUE(QFile::remove(m_dir.filePath(u("old/陈远 - 海边的信.lrc"))));
    EXPECT_TRUE(eventually([&] { return library.match(u("陈远 - 海边的信.mp3")).isEmpty(); }));
    const QString id = library.match(u("苏晴 - 晴天以后.mp3"));
    EXPECT_EQ(library.displayName(id), u("苏晴 - 晴天以后"));
    EXPECT_EQ(library.size(), 1);
}

// With the watch, a rescan a minute would come too late: the change must be reported.
INSTANTIATE_TEST_SUITE_P(Ways, LyricsWatchWaysTest,
                         testing::Values(WatchCase{true, 60'000}, WatchCase{false, 100}));

// Eight requests at once after a pause found the index old and each scanned the whole
// folder again. Every scan lists the folder, which inotify reports as the folder opened.
TEST_F(LyricsWatchTest, RequestsAfterAPauseNeverScanTheFolder)
{
    for (int i = 0; i < 20; ++i)
        write(QStringLiteral("歌手 - 歌曲%1.lrc").arg(i).toUtf8().constData(), "[00:01.00]x\n");
    LyricsLibrary library(m_dir.path());
    library.start();
    const QString id = library.match(u("歌手 - 歌曲7.mp3"));
    ASSERT_FALSE(id.isEmpty());

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(m_dir.path()).constData(), IN_OPEN), 0);
    std::this_thread::sleep_for(2500ms);
    std::vector<std::thread> requests;
    for (int i = 0; i < 8; ++i) {
        requests.emplace_back([&library, &id, i] {
            EXPECT_FALSE(library.match(QStringLiteral("歌手 - 歌曲%1.mp3").arg(i)).isEmpty());
            EXPECT_TRUE(library.file(id).has_value());
            EXPECT_EQ(library.size(), 20);
        });
    }
    for (std::thread &t : requests)
        t.join();

    int listings = 0;
    alignas(inotify_event) std::array<char, 16 * 1024> buffer;
    for (ssize_t n; (n = ::read(watch, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + at);
            if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
                ++listings;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(listings, 0);
}

} // namespace
