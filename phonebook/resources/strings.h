#pragma once
// The phone book's string table: user-visible texts by resource number. A language pack
// ("Lang/PBook<code>.lng" beside the program) replaces texts under the same numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace pbook {

// The text of string `id` from the loaded pack, else the built-in English table; empty when unknown.
std::string LoadString(uint32_t id);
// Loads the pack for the code from `folder`; false, and the built-in texts, when it is missing.
bool LoadLanguagePack(std::string_view folder, std::string_view code);
// Replaces the first `pattern` in `text` by `replacement`.
std::string ReplaceFirst(std::string text, std::string_view pattern, std::string_view replacement);

// String `pluralId`, or `singularId` when `count` is 1, with "%count%" replaced by the count.
std::string CountText(uint32_t pluralId, uint32_t singularId, int count);

}  // namespace pbook
