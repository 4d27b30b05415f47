/*
 * Turns a key tree into .reg text held in one string. ExportRegText writes the header, then
 * ExportKey adds a key's bracket line, values and a blank line before calling itself for the
 * sub-keys, so parents come before children. ValueLine chooses the form by type, and HexData wraps
 * long data in the way the import joins again.
 */
#include <cstdio>

#include "key_name.h"
#include "reg_file.h"
#include "text_encoding.h"

namespace pelmora_reg {
namespace {

using platform::reg::Value;
using platform::reg::ValueType;

// regedit breaks hex data so that no line passes 80 columns.
constexpr size_t kHexLineWidth = 77;

// Escapes just the backslash and the quote; ValueLine keeps text with line breaks away from here.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string HexData(std::string line, uint32_t type, const std::vector<uint8_t>& bytes)
{
    if (type == static_cast<uint32_t>(ValueType::Binary)) {
        line += "hex:";
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
        line += prefix;
    }
    size_t column = line.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, i + 1 < bytes.size() ? "%02x," : "%02x", bytes[i]);
        size_t width = i + 1 < bytes.size() ? 3 : 2;
        // A three-character piece still fits at column 74, but at 75 it moves to a new line. The
        // first byte stays beside its prefix, however long the name.
        if (column + width > kHexLineWidth && i > 0) {
            line += "\\\n  ";
            column = 2;
        }
        line += piece;
        column += width;
    }
    return line;
}

std::string ValueLine(const platform::reg::NamedValue& named)
{
    std::string line = named.name.empty() ? "@=" : Quoted(named.name) + "=";
    const Value& value = named.value;
    switch (value.type) {
    case ValueType::String: {
        // Line breaks and NULs have no escape in a quoted string: regedit keeps such text as hex(1).
        if (value.text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            std::vector<uint8_t> utf16 = Utf8ToUtf16Le(value.text);
            // The UTF-16 terminator: "a", line feed, "b" becomes 61,00,0a,00,62,00,00,00.
            utf16.insert(utf16.end(), {0, 0});
            return HexData(line, static_cast<uint32_t>(ValueType::String), utf16);
        }
        return line + Quoted(value.text);
    }
    case ValueType::Dword: {
        char number[24];
        // Eight digits with leading zeros: 10 gives dword:0000000a.
        std::snprintf(number, sizeof number, "dword:%08x", value.dword);
        return line + number;
    }
    default:
        return HexData(line, static_cast<uint32_t>(value.type), value.bytes);
    }
}

void ExportKey(std::string& out, const platform::reg::Key& key)
{
    out += '[' + FormatFullKeyName(key.hive(), key.path()) + "]\n";
    for (const platform::reg::NamedValue& named : key.Values())
        out += ValueLine(named) + '\n';
    out += '\n';
    for (const std::string& child : key.SubKeys())
        ExportKey(out, key.OpenChild(child));
}

}  // namespace

std::string ExportRegText(const platform::reg::Key& key)
{
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    ExportKey(out, key);
    return out;
}

}  // namespace pelmora_reg
