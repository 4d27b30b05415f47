#pragma once
// A RIFF WAVE file's PCM samples as 16-bit values, as the sound devices take them: the test sound
// is an 8-bit file, and the engine's audio graphs carry 16-bit samples only.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct PcmSound {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved when channels > 1
};

// Nothing when the bytes are not a PCM WAVE file of 8 or 16 bits with 1 or 2 channels, or hold
// no samples.
std::optional<PcmSound> ParseWave(std::string_view bytes);
