#pragma once
// Language packs: translated texts of a program under the identifiers of its own resources.
//
// A pack is a UTF-8 text file "<prefix><CODE>.txt" in the folder "Lang" beside the program, one
// entry a line:
//     <key> TAB <text>
// The first line that is neither empty nor a comment ("#" in column 1) must be the header
//     PELMORA-LANGUAGE 1 <code>
// Keys: a string number ("3000"), a menu item "menu:<menu>:<command>", a pop-up of a menu by its
// position "menu:<menu>:@<position>", a dialog control "dialog:<dialog>:<control>", a dialog's
// caption "dialog:<dialog>:caption". In texts "\n", "\t" and "\\" stand for a line break, a tab
// and a backslash. Any malformed line, a bad escape, invalid UTF-8, a wrong header or a file over
// 1 MiB makes the whole pack invalid.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::lang {

struct Pack {
    std::string code;                          // upper-case two-letter code from the header
    std::map<uint32_t, std::string> strings;   // string table entries
    std::map<std::string, std::string> texts;  // menu and dialog texts by key
};

// Parses a pack's contents; nothing on any error. `error`, when given, names the first fault.
std::optional<Pack> Parse(std::string_view contents, std::string* error = nullptr);
// The pack in `file`; nothing when it cannot be read or is invalid.
std::optional<Pack> Read(const std::filesystem::path& file);

// `code` in upper case; nothing unless it is two letters or digits.
std::optional<std::string> NormalisedCode(std::string_view code);
// folder / (prefix + CODE + ".txt"); nothing when the code is not two letters or digits.
std::optional<std::filesystem::path> PackPath(const std::filesystem::path& folder, std::string_view prefix,
                                              std::string_view code);

// The keys of menu and dialog texts.
std::string MenuKey(uint32_t menu, uint32_t command);
std::string PopupKey(uint32_t menu, int position);
std::string DialogKey(uint32_t dialog, uint32_t control);
std::string CaptionKey(uint32_t dialog);

}  // namespace platform::lang
