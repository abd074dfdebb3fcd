#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvane::demo {

// Constant bit rate MPEG-1 Layer III, mono, led by a LAME "Info" frame so that players read the exact
// length. Returns no bytes and sets error when LAME refuses.
std::vector<unsigned char> encodeMp3(std::span<const std::int16_t> pcm, int sampleRate, std::string &error);

} // namespace sorvane::demo
