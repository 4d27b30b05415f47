/*
 * Splits, joins and case-folds key paths. NormalizePath rebuilds a path from the parts SplitPath
 * finds, FoldName gives the form two names are compared in, and LastComponent expects a path
 * already normalized.
 */
#include "registry/key_path.h"

namespace platform::reg::detail {

// The parts are views into path and live no longer than its text.
std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        // Stepping past the separator lets the last round end the loop: for A\B, of size 3, start
        // goes 0, 2, 4.
        start = end + 1;
    }
    return parts;
}

std::string NormalizePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::string_view part : SplitPath(path)) {
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

// Each replacement keeps the byte length, and bytes outside the listed ranges, backslashes
// included, pass unchanged, so a whole path can be folded at once.
std::string FoldName(std::string_view name)
{
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
            continue;
        }
        if (i + 1 >= out.size())
            break;
        auto next = static_cast<unsigned char>(out[i + 1]);
        if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
            // U+00C0..U+00DE (without the multiplication sign) -> U+00E0..U+00FE
            out[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {
            // Cyrillic U+0410..U+041F -> U+0430..U+043F
            out[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {
            // Cyrillic U+0420..U+042F -> U+0440..U+044F, which are encoded with lead byte 0xD1
            out[i] = static_cast<char>(0xD1);
            // U+0420 is D0 A0 and becomes D1 80, U+0440.
            out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return out;
}

std::string_view LastComponent(std::string_view normalizedPath)
{
    size_t slash = normalizedPath.rfind('\\');
    return slash == std::string_view::npos ? normalizedPath : normalizedPath.substr(slash + 1);
}

}  // namespace platform::reg::detail
