// The demo songs tool: tagged, audible MP3 files under the names the demo lyrics expect.

#include <gtest/gtest.h>

#include <lame/lame.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ExpectedSong
{
    const char *fileName;
    const char *title;
    const char *artist;
    const char *album;
};

const ExpectedSong kExpected[] = {
    {"青禾乐队 - 林间晨光.mp3", "林间晨光", "青禾乐队", "林间四季"},
    {"海边的信 - 陈远.mp3", "海边的信", "陈远", "潮汐与信"},
    {"城市夜车.mp3", "城市夜车", "", ""},
    {"苏晴 - 雨后的风.mp3", "雨后的风", "苏晴", "晴雨之间"},
    {"白鹭 & 陈远 - 星河 #2.mp3", "星河 #2", "白鹭 & 陈远", "潮汐与信"},
    {"无名 - 没有歌词的歌.mp3", "没有歌词的歌", "无名", "无名小调"},
};

std::string toUtf8(const TagLib::String &text)
{
    return text.to8Bit(true);
}

std::vector<unsigned char> readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The MPEG stream starts after the ID3v2 tag, whose size is stored seven bits a byte.
std::size_t audioOffset(const std::vector<unsigned char> &bytes)
{
    // Files under 10 bytes or without the "ID3" magic are taken as bare MPEG, so audio starts at
    // byte 0.
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return 0;
    // The four size bytes each hold seven low bits. For example, bytes 00 00 02 01 give (2 << 7) |
    // 1 = 257, so with the 10-byte header the audio starts at 267. The stored size excludes that
    // header.
    const std::size_t size = (std::size_t(bytes[6]) << 21) | (std::size_t(bytes[7]) << 14) |
                             (std::size_t(bytes[8]) << 7) | std::size_t(bytes[9]);
    // Bit 0x10 of the flags byte announces a 10-byte footer after the tag, which must be skipped
    // as well.
    const std::size_t footer = (bytes[5] & 0x10) ? 10 : 0;
    // Clamped so a size larger than the file yields an empty stream rather than an iterator past
    // the end.
    return std::min(bytes.size(), 10 + size + footer);
}

// Lets a unique_ptr call hip_decode_exit on the decoder whenever decode returns.
struct HipCloser
{
    void operator()(hip_global_flags *hip) const { hip_decode_exit(hip); }
};

// Only the left channel is kept. The samples of all frames are concatenated in order, so the
// vector's length is the song's length in samples per channel.
std::vector<short> decode(const std::vector<unsigned char> &file)
{
    std::vector<unsigned char> mp3(file.begin() + std::ptrdiff_t(audioOffset(file)), file.end());
    const std::unique_ptr<hip_global_flags, HipCloser> hip(hip_decode_init());
    std::vector<short> samples;
    std::vector<short> left(4608), right(4608);
    constexpr std::size_t kChunk = 1024;
    for (std::size_t at = 0; at < mp3.size(); at += kChunk) {
        // Input goes in 1024-byte slices; the last one is shorter. For example, 2500 bytes are fed
        // as 1024, 1024 and 452.
        const std::size_t length = std::min(kChunk, mp3.size() - at);
        int count = hip_decode1(hip.get(), mp3.data() + at, length, left.data(), right.data());
        // One chunk holds at most a few frames; the bound only guards against a decoder loop.
        for (int frames = 0; count > 0 && frames < 64; ++frames) {
            samples.insert(samples.end(), left.begin(), left.begin() + count);
            // A zero length adds no new bytes, so the loop drains frames already buffered from
            // this slice until the count is 0 or less.
            count = hip_decode1(hip.get(), mp3.data() + at, 0, left.data(), right.data());
        }
    }
    return samples;
}

// Each test runs the tool against its own fresh temporary folder, which is removed afterwards.
class DemoSongsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "sorvane-demo-songs-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer.
        // The ASSERT ends SetUp, and with it the test, if no folder was made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    int runTool() const
    {
        // Quoting both paths keeps spaces intact for the shell. The tool's standard output is
        // discarded. std::system returns the raw wait status, so 0 means the tool exited with
        // status 0.
        const std::string command =
            std::string("'") + SORVANE_DEMO_SONGS_TOOL + "' '" + m_dir.string() + "' >/dev/null";
        return std::system(command.c_str());
    }

    std::set<std::string> fileNames() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Keyed by file name, so two snapshots compare equal only if the same files hold the same
    // bytes.
    std::map<std::string, std::vector<unsigned char>> contents() const
    {
        std::map<std::string, std::vector<unsigned char>> files;
        for (const fs::directory_entry &entry : fs::directory_iterator(m_dir))
            files[entry.path().filename().string()] = readBytes(entry.path());
        return files;
    }

    fs::path m_dir;
};

TEST_F(DemoSongsTest, SongsCarryTagsAndAnAudibleTune)
{
    ASSERT_EQ(runTool(), 0);
    std::set<std::string> expectedNames;
    for (const ExpectedSong &song : kExpected)
        expectedNames.insert(song.fileName);
    EXPECT_EQ(fileNames(), expectedNames);

    std::vector<std::vector<short>> tunes;
    for (const ExpectedSong &song : kExpected) {
        SCOPED_TRACE(song.fileName);
        const fs::path path = m_dir / song.fileName;
        {
            // The block closes the TagLib file before the raw bytes are read again for decoding.
            TagLib::MPEG::File file(path.c_str());
            ASSERT_TRUE(file.isValid());
            EXPECT_TRUE(file.hasID3v2Tag());
            EXPECT_FALSE(file.hasID3v1Tag());
            EXPECT_EQ(toUtf8(file.tag()->title()), song.title);
            EXPECT_EQ(toUtf8(file.tag()->artist()), song.artist);
            EXPECT_EQ(toUtf8(file.tag()->album()), song.album);
            const TagLib::AudioProperties *audio = file.audioProperties();
            ASSERT_NE(audio, nullptr);
            EXPECT_GT(audio->lengthInMilliseconds(), 2000);
            EXPECT_LT(audio->lengthInMilliseconds(), 7000);
            EXPECT_GT(audio->bitrate(), 0);
            EXPECT_EQ(audio->sampleRate(), 44100);
        }
        const std::vector<short> samples = decode(readBytes(path));
        // More than 88200 samples of one channel means more than two seconds at 44100 Hz.
        EXPECT_GT(samples.size(), std::size_t(2 * 44100));
        short peak = 0;
        for (short sample : samples)
            peak = std::max<short>(peak, short(std::abs(sample)));
        EXPECT_GT(peak, 8000) << "a tune should be clearly audible";
        EXPECT_LT(peak, 32000) << "and not clipped";
        tunes.push_back(samples);
    }
    // Every pair is compared; six songs give 15 pairs, and no two may decode to the same samples.
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        for (std::size_t j = i + 1; j < tunes.size(); ++j)
            EXPECT_NE(tunes[i], tunes[j]) << kExpected[i].fileName << " and " << kExpected[j].fileName;
    }
}

TEST_F(DemoSongsTest, RerunReplacesEveryFileWithTheSameSong)
{
    // A leftover from an older tool, and a crashed run's partial file.
    const fs::path stale = m_dir / kExpected[0].fileName;
    std::ofstream(stale, std::ios::binary) << "not a song";
    // Appending ".part" to the full path gives a file beside the second song's name.
    std::ofstream(fs::path(m_dir / kExpected[1].fileName) += ".part", std::ios::binary) << "half";

    ASSERT_EQ(runTool(), 0);
    const auto first = contents();
    ASSERT_EQ(runTool(), 0);
    const auto second = contents();

    // Identical bytes on both runs show that the output does not vary from run to run.
    EXPECT_EQ(first, second);
    // Six files in all: the ".part" file is gone and nothing extra is left behind.
    EXPECT_EQ(second.size(), std::size(kExpected));
    for (const auto &[name, bytes] : second)
        EXPECT_FALSE(name.ends_with(".part")) << name;
    // The stale text file has been overwritten by a real song carrying the expected title.
    TagLib::MPEG::File file(stale.c_str());
    EXPECT_EQ(toUtf8(file.tag()->title()), kExpected[0].title);
}

} // namespace
