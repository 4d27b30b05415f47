#pragma once
// Reads count decimal integers separated, in order, by the characters of separators, as sscanf
// with "%d/%d/%d,%d" would, but without its undefined behaviour on numbers out of range (those
// fail the read). Text after the last number is ignored.
#include <charconv>
#include <string_view>

inline bool ScanNumbers(std::string_view text, std::string_view separators, int* out, size_t count)
{
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != separators[i - 1]) return false;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos < text.size() && text[pos] == '+') ++pos;
        const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), out[i]);
        if (error != std::errc()) return false;
        pos = static_cast<size_t>(end - text.data());
    }
    return true;
}
