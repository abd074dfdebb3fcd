/*
 * Renders a Tune as mono 16-bit PCM at kSampleRate. Each voice's notes are laid end to end after a
 * short lead-in and synthesised as a fundamental plus two overtones under an attack-and-decay
 * envelope. Both voices are summed into one float mix. renderTune then scales the mix so its
 * loudest sample sits at kPeakLevel of full scale and fades the final kTailSeconds linearly to
 * silence.
 */
#include "melody.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorvane::demo {

namespace {

// Timbre of one voice: how loud it is, how its notes rise and die away, and how much harmonic
// colour it has.
struct Voice
{
    double gain;
    double attackSeconds;
    double decayPerSecond; // exponential, so held notes fade like a struck string
    double ringSeconds;    // sounding on past the note's end smooths the line
    double second;         // overtone levels, relative to the fundamental
    double third;
};

// The melody is a bright, quickly struck voice, while the bass is quieter, softer and has no third
// harmonic.
constexpr Voice kMelodyVoice{1.0, 0.006, 2.4, 0.35, 0.30, 0.08};
constexpr Voice kBassVoice{0.45, 0.04, 0.9, 0.20, 0.15, 0.0};

constexpr double kLeadSeconds = 0.05;
constexpr double kTailSeconds = 0.25;
constexpr double kNoteEndFadeSeconds = 0.03; // a cut at full level would click
constexpr double kPeakLevel = 0.55;          // clearly audible, well clear of clipping

// Equal temperament from A4: MIDI 69 gives 440 Hz, 81 gives 880 Hz and 57 gives 220 Hz.
double frequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double totalBeats(std::span<const Note> notes)
{
    double beats = 0;
    for (const Note &note : notes)
        beats += note.beats;
    return beats;
}

// Each note starts where the previous note's held time ends, and rests (midi 0) only advance time.
// A sounding note lasts ringSeconds past its held time, so it overlaps the next note additively.
// Samples beyond the end of out are dropped.
void addVoice(std::vector<float> &out, std::span<const Note> notes, double secondsPerBeat, const Voice &voice)
{
    double start = kLeadSeconds;
    for (const Note &note : notes) {
        const double held = note.beats * secondsPerBeat;
        if (note.midi > 0) {
            const double sounding = held + voice.ringSeconds;
            const double step = 2 * std::numbers::pi * frequency(note.midi) / kSampleRate;
            const auto first = std::size_t(std::lround(start * kSampleRate));
            const auto count = std::size_t(std::lround(sounding * kSampleRate));
            for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
                const double t = double(i) / kSampleRate;
                const double left = sounding - t;
                // The attack is linear, reaching full level after attackSeconds (6 ms for the
                // melody), and is multiplied by an exponential decay measured from the note's
                // start.
                double envelope =
                    std::min(1.0, t / voice.attackSeconds) * std::exp(-t * voice.decayPerSecond);
                // A raised-cosine ramp takes the last 30 ms of each sounding note smoothly down to
                // zero.
                if (left < kNoteEndFadeSeconds)
                    envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / kNoteEndFadeSeconds);
                const double phase = step * double(i);
                const double wave =
                    std::sin(phase) + voice.second * std::sin(2 * phase) + voice.third * std::sin(3 * phase);
                out[first + i] += float(voice.gain * envelope * wave);
            }
        }
        start += held;
    }
}

} // namespace

std::vector<std::int16_t> renderTune(const Tune &tune)
{
    const double secondsPerBeat = 60.0 / tune.beatsPerMinute;
    const double beats = std::max(totalBeats(tune.melody), totalBeats(tune.bass));
    // Length covers the lead-in, the longer voice's beats, the melody's ring (the longer of the
    // two rings) and the tail. For example, 8 beats at 120 bpm give 0.05 + 4 + 0.35 + 0.25 = 4.65
    // s, which is 205065 samples.
    const double seconds = kLeadSeconds + beats * secondsPerBeat + kMelodyVoice.ringSeconds + kTailSeconds;
    std::vector<float> mix(std::size_t(std::lround(seconds * kSampleRate)), 0.0f);
    addVoice(mix, tune.melody, secondsPerBeat, kMelodyVoice);
    addVoice(mix, tune.bass, secondsPerBeat, kBassVoice);

    float peak = 0;
    for (float sample : mix)
        peak = std::max(peak, std::abs(sample));
    // A silent mix gets a scale of 0, which avoids dividing by a zero peak.
    const double scale = peak > 0 ? kPeakLevel * 32767.0 / peak : 0.0;

    std::vector<std::int16_t> pcm(mix.size());
    // 0.25 s is 11025 samples, and the fade falls linearly toward 1/11025 at the last sample.
    const auto fadeLength = std::size_t(kTailSeconds * kSampleRate);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const std::size_t toEnd = mix.size() - i;
        const double fade = toEnd < fadeLength ? double(toEnd) / double(fadeLength) : 1.0;
        // The symmetric clamp keeps rounding from reaching -32768 or overflowing int16.
        pcm[i] = std::int16_t(std::lround(std::clamp(mix[i] * scale * fade, -32767.0, 32767.0)));
    }
    return pcm;
}

} // namespace sorvane::demo
