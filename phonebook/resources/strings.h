#pragma once
// The phone book's string table, menu and dialog texts by resource number. A language pack
// ("Lang/PBook<code>.txt" beside the program, the format of platform/lang/language_pack.h)
// replaces texts under the same numbers. Window thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace pbook {

// The text of string `id` from the loaded pack, else the built-in English table; empty when unknown.
std::string LoadString(uint32_t id);
// Menu and dialog texts of the loaded pack, `english` when it has none.
std::string MenuText(uint32_t menu, uint32_t command, std::string_view english);
std::string PopupMenuText(uint32_t menu, int position, std::string_view english);
std::string DialogText(uint32_t dialog, uint32_t control, std::string_view english);
std::string DialogCaption(uint32_t dialog, std::string_view english);
// Loads the pack for the code from "Lang" in the program's `folder`; false, and the built-in
// texts, when it is missing, broken or made for another code.
bool LoadLanguagePack(std::string_view folder, std::string_view code);
// Replaces the first `pattern` in `text` by `replacement`.
std::string ReplaceFirst(std::string text, std::string_view pattern, std::string_view replacement);

// String `pluralId`, or `singularId` when `count` is 1, with "%count%" replaced by the count.
std::string CountText(uint32_t pluralId, uint32_t singularId, int count);

}  // namespace pbook
