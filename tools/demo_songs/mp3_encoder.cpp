#include "mp3_encoder.h"

#include <cstdarg>
#include <memory>

#include <lame/lame.h>

namespace sorvane::demo {

namespace {

static_assert(sizeof(short) == sizeof(std::int16_t), "LAME reads 16-bit samples as short");

struct LameCloser
{
    void operator()(lame_global_flags *flags) const { lame_close(flags); }
};

// LAME's notes and debug output would clutter run.sh's console; real errors are reported by return value.
void ignoreReport(const char *, va_list) {}

} // namespace

std::vector<unsigned char> encodeMp3(std::span<const std::int16_t> pcm, int sampleRate, std::string &error)
{
    const std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = "LAME cannot start";
        return {};
    }
    lame_set_msgf(lame.get(), ignoreReport);
    lame_set_debugf(lame.get(), ignoreReport);
    lame_set_num_channels(lame.get(), 1);
    lame_set_in_samplerate(lame.get(), sampleRate);
    lame_set_out_samplerate(lame.get(), sampleRate);
    lame_set_mode(lame.get(), MONO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), 96);
    lame_set_quality(lame.get(), 5); // good enough for a tune of pure tones, and quick
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) {
        error = "LAME rejects the encoding settings";
        return {};
    }

    // LAME's documented worst case for one call, plus room for the flush.
    std::vector<unsigned char> mp3(pcm.size() * 5 / 4 + 7200 + 7200);
    // LAME takes a mutable pointer but only reads the samples; mono input ignores the right channel.
    auto *samples = const_cast<short *>(reinterpret_cast<const short *>(pcm.data()));
    const int encoded =
        lame_encode_buffer(lame.get(), samples, samples, int(pcm.size()), mp3.data(), int(mp3.size()));
    if (encoded < 0) {
        error = "LAME cannot encode (" + std::to_string(encoded) + ")";
        return {};
    }
    const int flushed = lame_encode_flush(lame.get(), mp3.data() + encoded, int(mp3.size()) - encoded);
    if (flushed < 0) {
        error = "LAME cannot finish the stream (" + std::to_string(flushed) + ")";
        return {};
    }
    mp3.resize(std::size_t(encoded) + std::size_t(flushed));

    // LAME left a blank first frame for the Info tag, to be filled once the totals are known.
    const std::size_t tagSize = lame_get_lametag_frame(lame.get(), mp3.data(), mp3.size());
    if (tagSize == 0 || tagSize > mp3.size()) {
        error = "LAME gives no Info frame";
        return {};
    }
    return mp3;
}

} // namespace sorvane::demo
