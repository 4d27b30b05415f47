#pragma once
// The phone's string table: every user-visible text by its resource number. A loaded language
// pack replaces texts under the same numbers; without one the built-in English table is used.
// Texts are UTF-8. Safe to call from any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The text of string `id` from the active pack, else the built-in table; empty when unknown.
std::string LoadString(uint32_t id);
// LoadString with every "%" replaced by the product name "Pelmora" (product strings).
std::string LoadProductString(uint32_t id);
// The product title from string 128: its first "%" becomes "Pelmora"; without one, "Pelmora" is
// put in front of it.
std::string LoadApplicationTitle();
// `text` with its first "%" replaced by `replacement` (unchanged when it has none).
std::string ReplaceFirstPercent(std::string text, std::string_view replacement);

// Menu and dialog texts of the active pack, `english` when the pack has none.
std::string MenuText(uint32_t menu, uint32_t command, std::string_view english);
std::string PopupMenuText(uint32_t menu, int position, std::string_view english);
std::string DialogText(uint32_t dialog, uint32_t control, std::string_view english);
std::string DialogCaption(uint32_t dialog, std::string_view english);

// Loads "Lang/Lang<code>.txt" beside the program; false (English stays) when it is missing or
// broken. "EN" selects the built-in English table and returns true.
bool LoadLanguagePack(std::string_view code);
// The same from another folder.
bool LoadLanguagePackFrom(const std::filesystem::path& folder, std::string_view code);
// The two-letter code of the active pack, "EN" when none is loaded.
std::string ActiveLanguage();
