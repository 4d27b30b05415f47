/*
 * Turns raw file bytes into UTF-8 and UTF-8 text back into UTF-16LE. DecodeFileText picks a
 * decoder from the leading bytes; big-endian input is byte-swapped and sent through the
 * little-endian decoder, and that decoder and the Latin-1 fallback both emit through AppendUtf8.
 * Malformed input raises no error: it becomes U+FFFD, is read as Latin-1 or, for an odd last
 * UTF-16 byte, is dropped.
 */
#include "text_encoding.h"

#include "utf8.h"

namespace pelmora_reg {
namespace {

using platform::DecodeUtf8;
using platform::IsUtf8;

// Does not check its argument; callers here pass no surrogates and nothing above 0x10FFFF. 0xE9
// gives C3 A9.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf16BeToUtf8(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> swapped(data, data + size - size % 2);
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return Utf16LeToUtf8(swapped.data(), swapped.size());
}

}  // namespace

std::string Utf16LeToUtf8(const uint8_t* data, size_t size)
{
    std::string out;
    out.reserve(size / 2);
    size_t units = size / 2;
    auto unit = [&](size_t k) { return static_cast<uint32_t>(data[2 * k] | (data[2 * k + 1] << 8)); };
    for (size_t k = 0; k < units; ++k) {
        uint32_t code = unit(k);
        // The bound on k + 1 must come before unit(k + 1), or a high surrogate at the end would
        // read past the data.
        if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
            ++k;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    auto put = [&](uint32_t unit) {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        size_t length = DecodeUtf8(text, i, &code);
        // Stepping a single byte keeps the loop moving and lets decoding resume at the very next
        // byte.
        if (length == 0) {
            code = 0xFFFD;
            length = 1;
        }
        i += length;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

std::string DecodeFileText(std::string_view bytes)
{
    auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return Utf16LeToUtf8(data + 2, bytes.size() - 2);
    if (bytes.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return Utf16BeToUtf8(data + 2, bytes.size() - 2);
    // Only strips the mark; the rest must still pass the UTF-8 check below.
    if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        bytes.remove_prefix(3);
    if (IsUtf8(bytes))
        return std::string(bytes);
    std::string out;
    // Unsigned, so bytes from 0x80 up do not sign-extend into huge codes.
    for (unsigned char c : bytes)
        AppendUtf8(out, c);
    return out;
}

}  // namespace pelmora_reg
