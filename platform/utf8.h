#pragma once
// Strict UTF-8: shortest forms only, no surrogates, nothing beyond U+10FFFF.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Decodes the sequence at text[i]; answers its length, or 0 when it is not valid UTF-8.
inline size_t DecodeUtf8(std::string_view text, size_t i, uint32_t* code)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

inline bool IsUtf8(std::string_view text)
{
    uint32_t code;
    for (size_t i = 0; i < text.size();) {
        const size_t length = DecodeUtf8(text, i, &code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace platform
