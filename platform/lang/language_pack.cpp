/*
 * Turns the text of a language pack into a Pack of numbered strings and keyed menu and dialog
 * texts, and builds the keys and paths used to find them. Read loads a bounded amount of a file
 * and hands it to Parse, which checks size and encoding, then walks the lines: header first,
 * entries after it. The first fault ends parsing with no result, so a caller gets a whole pack or
 * none. The key builders at the end must keep the spellings that IsTextKey accepts, or lookups
 * would miss.
 */
#include "lang/language_pack.h"

#include <charconv>
#include <fstream>

#include "utf8.h"

namespace platform::lang {
namespace {
constexpr std::size_t kMaxPackBytes = 1 << 20;
constexpr std::string_view kHeaderTag = "PELMORA-LANGUAGE 1 ";

bool Fail(std::string* error, std::size_t line, std::string_view what)
{
    if (error)
        *error = "line " + std::to_string(line) + ": " + std::string(what);
    return false;
}

// Accepts plain decimal digits only: from_chars takes no sign or leading space for an unsigned
// type, and the end check refuses trailing characters. Ten digits are enough for 4294967295, while
// 4294967296 is refused as out of range. `out` is meaningful only when the result is true.
bool ParseNumber(std::string_view s, uint32_t& out)
{
    if (s.empty() || s.size() > 10) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool IsCode(std::string_view code)
{
    if (code.size() != 2) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool Unescape(std::string_view in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') { out += in[i]; continue; }
        // Steps onto the character after the backslash; a backslash that ends the text is an
        // error. Both characters are consumed together, so two backslashes and an "n" give one
        // backslash and the letter, not a line break.
        if (++i == in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// "menu:<n>:<n>", "menu:<n>:@<n>", "dialog:<n>:<n>", "dialog:<n>:caption".
bool IsTextKey(std::string_view key)
{
    const bool menu = key.starts_with("menu:");
    if (!menu && !key.starts_with("dialog:")) return false;
    // For "menu:5:@2" this leaves "5:@2": the number is 5 and the item "@2", whose "@" is dropped
    // before the 2 is checked.
    key.remove_prefix(menu ? 5 : 7);
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) return false;
    uint32_t number;
    if (!ParseNumber(key.substr(0, colon), number)) return false;
    std::string_view item = key.substr(colon + 1);
    if (menu && item.starts_with('@')) item.remove_prefix(1);
    else if (!menu && item == "caption") return true;
    return ParseNumber(item, number);
}
}  // namespace

std::optional<Pack> Parse(std::string_view contents, std::string* error)
{
    if (contents.size() > kMaxPackBytes) {
        Fail(error, 0, "file too large");
        return std::nullopt;
    }
    if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);  // editors' byte-order mark
    if (!platform::IsUtf8(contents)) {
        Fail(error, 0, "not UTF-8 text");
        return std::nullopt;
    }
    Pack pack;
    bool header = false;
    std::size_t lineNumber = 0;
    while (!contents.empty()) {
        ++lineNumber;
        const auto end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        // A last line without a newline has end == npos, where end + 1 would wrap to 0 and the
        // loop would never finish.
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!header) {
            if (!line.starts_with(kHeaderTag) || !IsCode(line.substr(kHeaderTag.size()))) {
                Fail(error, lineNumber, "missing header \"PELMORA-LANGUAGE 1 <code>\"");
                return std::nullopt;
            }
            pack.code = Upper(line.substr(kHeaderTag.size()));
            header = true;
            continue;
        }
        // Only the first tab separates; later ones stay in the text, which may also be empty.
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            Fail(error, lineNumber, "no tab between key and text");
            return std::nullopt;
        }
        const std::string_view key = line.substr(0, tab);
        std::string text;
        if (!Unescape(line.substr(tab + 1), text)) {
            Fail(error, lineNumber, "bad escape (only \\n, \\t and \\\\ are known)");
            return std::nullopt;
        }
        uint32_t id;
        // A plain number goes to the string table, and `id` is read only after it parsed. A
        // repeated key replaces the earlier text.
        if (ParseNumber(key, id)) pack.strings[id] = std::move(text);
        else if (IsTextKey(key)) pack.texts[std::string(key)] = std::move(text);
        else {
            Fail(error, lineNumber, "unknown key");
            return std::nullopt;
        }
    }
    if (!header) {
        Fail(error, lineNumber, "empty pack");
        return std::nullopt;
    }
    return pack;
}

std::optional<Pack> Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte over the limit is enough for the parser to refuse an oversized file.
    std::string contents(kMaxPackBytes + 1, '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A file shorter than the buffer sets the stream's fail state, so the length comes from gcount
    // instead.
    contents.resize(static_cast<std::size_t>(in.gcount()));
    return Parse(contents);
}

std::optional<std::string> NormalisedCode(std::string_view code)
{
    if (!IsCode(code)) return std::nullopt;
    return Upper(code);
}

std::optional<std::filesystem::path> PackPath(const std::filesystem::path& folder, std::string_view prefix,
                                              std::string_view code)
{
    // The code comes from the settings; only two letters or digits may become part of a path.
    const auto normalised = NormalisedCode(code);
    if (!normalised) return std::nullopt;
    return folder / (std::string(prefix) + *normalised + ".txt");
}

std::string MenuKey(uint32_t menu, uint32_t command)
{
    return "menu:" + std::to_string(menu) + ":" + std::to_string(command);
}

// The "@" keeps a position apart from a command number: position 2 of menu 5 is "menu:5:@2",
// command 2 is "menu:5:2".
std::string PopupKey(uint32_t menu, int position)
{
    return "menu:" + std::to_string(menu) + ":@" + std::to_string(position);
}

std::string DialogKey(uint32_t dialog, uint32_t control)
{
    return "dialog:" + std::to_string(dialog) + ":" + std::to_string(control);
}

std::string CaptionKey(uint32_t dialog)
{
    return "dialog:" + std::to_string(dialog) + ":caption";
}

}  // namespace platform::lang
