/*
 * Turns the bytes of a WAVE file into 16-bit samples: it walks the chunks, keeps the first format
 * and data chunks as views into the input, checks the format, then converts.
 */
#include "call/wave_sound.h"

#include <cstring>

namespace {

uint32_t Le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // The top byte is widened first, as shifting 128 or more left by 24 does not fit an int.
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

uint16_t Le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

}  // namespace

std::optional<PcmSound> ParseWave(std::string_view bytes)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
    std::optional<std::string_view> format, data;
    // Chunks follow each other, each padded to an even length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const size_t size = Le32(bytes.data() + at + 4);
        // The loop condition keeps the subtraction from wrapping, and a chunk reaching past the
        // end rejects the file.
        if (size > bytes.size() - at - 8) return std::nullopt;
        const std::string_view body = bytes.substr(at + 8, size);
        if (id == "fmt " && !format) format = body;
        if (id == "data" && !data) data = body;
        // A chunk of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!format || !data || format->size() < 16 || data->empty()) return std::nullopt;
    const uint16_t tag = Le16(format->data());
    const int channels = Le16(format->data() + 2);
    const int rate = static_cast<int>(Le32(format->data() + 4));
    const int bits = Le16(format->data() + 14);
    if (tag != 1 || (channels != 1 && channels != 2) || rate <= 0 || (bits != 8 && bits != 16)) return std::nullopt;

    PcmSound sound{rate, channels, {}};
    if (bits == 8) {
        // 8-bit samples are unsigned around 128.
        sound.samples.reserve(data->size());
        // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        for (unsigned char c : *data) sound.samples.push_back(static_cast<int16_t>((c - 128) << 8));
    } else {
        const size_t count = data->size() / 2;
        sound.samples.resize(count);
        for (size_t i = 0; i < count; ++i) sound.samples[i] = static_cast<int16_t>(Le16(data->data() + 2 * i));
    }
    // Drops an incomplete last frame: 5 stereo samples become 4.
    const size_t whole = sound.samples.size() - sound.samples.size() % static_cast<size_t>(channels);
    sound.samples.resize(whole);
    if (sound.samples.empty()) return std::nullopt;
    return sound;
}
