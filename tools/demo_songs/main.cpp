// sorvane-demo-songs: writes a folder of short tagged MP3 tunes whose names match the demo lyrics
// library, so that lyrics matching (and the music library) can be tried at once.

#include "melody.h"
#include "mp3_encoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

using sorvane::demo::Note;
using sorvane::demo::Tune;

// Each tune is about four to five seconds: a two-bar pentatonic phrase over a slow bass.
constexpr Note kMorningMelody[] = {{76, 0.5}, {79, 0.5}, {81, 1},   {79, 0.5}, {76, 0.5}, {74, 1},
                                   {72, 0.5}, {74, 0.5}, {76, 0.5}, {79, 0.5}, {76, 1},   {72, 1}};
constexpr Note kMorningBass[] = {{48, 2}, {43, 2}, {45, 2}, {48, 2}};

constexpr Note kLetterMelody[] = {{69, 1}, {72, 1}, {76, 1}, {74, 1.5}, {72, 0.5}, {67, 1}, {69, 3}};
constexpr Note kLetterBass[] = {{45, 3}, {41, 3}, {45, 3}};

constexpr Note kNightTrainMelody[] = {{74, 0.5}, {77, 0.5}, {79, 0.5}, {81, 0.5}, {84, 1},  {81, 1},
                                      {79, 0.5}, {77, 0.5}, {74, 1},   {72, 0.5}, {74, 1.5}};
constexpr Note kNightTrainBass[] = {{50, 1}, {50, 1}, {45, 1}, {45, 1}, {46, 1}, {46, 1}, {48, 1}, {50, 1}};

constexpr Note kWindMelody[] = {{72, 0.5}, {77, 0.5}, {81, 1},   {79, 0.5}, {77, 0.5}, {74, 1},
                                {77, 0.5}, {79, 0.5}, {81, 0.5}, {84, 0.5}, {81, 2}};
constexpr Note kWindBass[] = {{41, 2}, {46, 2}, {48, 2}, {41, 2}};

constexpr Note kStarsMelody[] = {{79, 0.5}, {83, 0.5}, {86, 0.5}, {83, 0.5}, {81, 1}, {79, 1},
                                 {76, 0.5}, {79, 0.5}, {81, 0.5}, {83, 0.5}, {79, 2}};
constexpr Note kStarsBass[] = {{43, 2}, {50, 2}, {48, 2}, {43, 2}};

constexpr Note kHumMelody[] = {{72, 1},   {76, 0.5}, {79, 0.5}, {77, 1}, {76, 1},
                               {74, 0.5}, {76, 0.5}, {74, 1},   {72, 2}};
constexpr Note kHumBass[] = {{48, 2}, {41, 2}, {43, 2}, {48, 2}};

struct DemoSong
{
    const char *fileName; // matched by tools/lyricsd/demo/lyrics/
    const char *title;
    const char *artist; // empty: the name carries a title only
    const char *album;
    const char *albumArtist; // keeps a duet on its album when grouped by album artist
    unsigned track;
    Tune tune;
};

// "海边的信 - 陈远" is named title first, as downloaded songs often are; its tags hold the truth.
const DemoSong kSongs[] = {
    {"青禾乐队 - 林间晨光.mp3",
     "林间晨光",
     "青禾乐队",
     "林间四季",
     "青禾乐队",
     1,
     {126, kMorningMelody, kMorningBass}},
    {"海边的信 - 陈远.mp3", "海边的信", "陈远", "潮汐与信", "陈远", 1, {120, kLetterMelody, kLetterBass}},
    {"城市夜车.mp3", "城市夜车", "", "", "", 0, {112, kNightTrainMelody, kNightTrainBass}},
    {"苏晴 - 雨后的风.mp3", "雨后的风", "苏晴", "晴雨之间", "苏晴", 1, {104, kWindMelody, kWindBass}},
    {"白鹭 & 陈远 - 星河 #2.mp3",
     "星河 #2",
     "白鹭 & 陈远",
     "潮汐与信",
     "陈远",
     2,
     {120, kStarsMelody, kStarsBass}},
    {"无名 - 没有歌词的歌.mp3", "没有歌词的歌", "无名", "无名小调", "无名", 1, {100, kHumMelody, kHumBass}},
};

TagLib::String utf8(const char *text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

bool writeBytes(const std::filesystem::path &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

bool writeTags(const std::filesystem::path &path, const DemoSong &song)
{
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(utf8(song.title));
    if (*song.artist)
        tag->setArtist(utf8(song.artist));
    if (*song.album)
        tag->setAlbum(utf8(song.album));
    if (*song.albumArtist) {
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TPE2", TagLib::String::UTF8);
        frame->setText(utf8(song.albumArtist));
        tag->addFrame(frame);
    }
    if (song.track)
        tag->setTrack(song.track);
    // An ID3v1 copy could not hold the Chinese texts.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

// Written beside the target and renamed over it, so a reader never sees half a song.
bool writeSong(const std::filesystem::path &dir, const DemoSong &song)
{
    const std::filesystem::path target = dir / std::filesystem::u8path(song.fileName);
    std::filesystem::path part = target;
    part += ".part";
    std::string error;
    const std::vector<unsigned char> mp3 =
        sorvane::demo::encodeMp3(sorvane::demo::renderTune(song.tune), sorvane::demo::kSampleRate, error);
    std::error_code ec;
    if (mp3.empty()) {
        std::fprintf(stderr, "sorvane-demo-songs: %s: %s\n", song.fileName, error.c_str());
        return false;
    }
    if (!writeBytes(part, mp3) || !writeTags(part, song)) {
        std::fprintf(stderr, "sorvane-demo-songs: cannot write %s\n", part.string().c_str());
        std::filesystem::remove(part, ec);
        return false;
    }
    std::filesystem::rename(part, target, ec);
    if (ec) {
        std::fprintf(stderr, "sorvane-demo-songs: cannot write %s: %s\n", target.string().c_str(),
                     ec.message().c_str());
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sorvane-demo-songs OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "sorvane-demo-songs: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    // TagLib would otherwise pick Latin-1 first and only widen on rendering.
    TagLib::ID3v2::FrameFactory::instance()->setDefaultTextEncoding(TagLib::String::UTF8);
    for (const DemoSong &song : kSongs) {
        if (!writeSong(dir, song))
            return 1;
    }
    std::printf("sorvane-demo-songs: demo songs in %s\n", dir.string().c_str());
    return 0;
}
