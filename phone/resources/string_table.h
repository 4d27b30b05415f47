#pragma once
// The phone's string table: every user-visible text by its resource number. A loaded language
// pack replaces texts under the same numbers; without one the built-in English table is used.
#include <cstdint>
#include <string>
#include <string_view>

// The text of string `id` from the active pack, else the built-in table; empty when unknown.
std::string LoadString(uint32_t id);
// LoadString with every "%" replaced by the product name "Pelmora" (product strings).
std::string LoadProductString(uint32_t id);

// Loads "Lang/Lang<code>" beside the program; false (English stays) when it is missing or broken.
bool LoadLanguagePack(std::string_view code);
// The two-letter code of the active pack, "EN" when none is loaded.
std::string ActiveLanguage();
