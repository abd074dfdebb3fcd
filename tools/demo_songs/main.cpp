// sorvane-demo-songs: writes a folder of short, silent MP3 files whose names match the
// demo lyrics library, so that lyrics matching can be tried at once.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono, no CRC. With all side information zero
// a frame decodes to 1152 samples of silence.
std::vector<char> silentFrame()
{
    std::vector<char> frame(417, 0);
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0xC0);
    return frame;
}

const char *const kSongs[] = {
    "青禾乐队 - 林间晨光.mp3", "海边的信 - 陈远.mp3",       "城市夜车.mp3",
    "苏晴 - 雨后的风.mp3",     "白鹭 & 陈远 - 星河 #2.mp3", "无名 - 没有歌词的歌.mp3",
};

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
    const std::vector<char> frame = silentFrame();
    constexpr int kFrames = 115; // about three seconds
    for (const char *name : kSongs) {
        const std::filesystem::path target = dir / std::filesystem::u8path(name);
        if (std::filesystem::exists(target))
            continue;
        const std::filesystem::path part = target.string() + ".part";
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < kFrames && out; ++i)
                out.write(frame.data(), std::streamsize(frame.size()));
            if (!out) {
                std::fprintf(stderr, "sorvane-demo-songs: cannot write %s\n", part.c_str());
                std::filesystem::remove(part, ec);
                return 1;
            }
        }
        std::filesystem::rename(part, target, ec);
        if (ec) {
            std::fprintf(stderr, "sorvane-demo-songs: cannot write %s\n", target.c_str());
            return 1;
        }
    }
    std::printf("sorvane-demo-songs: demo songs in %s\n", dir.c_str());
    return 0;
}
