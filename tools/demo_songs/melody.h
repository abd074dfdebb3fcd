#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::demo {

inline constexpr int kSampleRate = 44100;

// A MIDI note number (0 is a rest) held for a number of beats.
struct Note
{
    int midi = 0;
    double beats = 0;
};

struct Tune
{
    double beatsPerMinute = 120;
    std::span<const Note> melody;
    std::span<const Note> bass;
};

// Mono 16-bit samples at kSampleRate: the melody as a soft bell over a quiet bass line.
std::vector<std::int16_t> renderTune(const Tune &tune);

} // namespace sorvane::demo
