/*
 * Answers text lookups in two layers: the loaded language pack first, then English. Numbered
 * strings fall back to the table here, while menu and dialog texts fall back to the English the
 * caller passes in. LoadLanguagePack swaps the whole pack at once, and lookups return copies, so a
 * text fetched before a pack is loaded keeps its old language.
 */
#include "resources/strings.h"

#include <filesystem>
#include <map>
#include <optional>

#include "lang/language_pack.h"

namespace pbook {
namespace {

// The views point at string literals, so they stay valid for the whole run. Marks such as %count%,
// %name% and %no% are filled in after the lookup; a translation that drops one simply shows no
// value there.
const std::map<uint32_t, std::string_view>& BuiltIn() {
    static const std::map<uint32_t, std::string_view> table = {
        {128, "Phone Book"},
        {129, "Are you sure you want to permanently delete the selected contact ?"},
        {130, "The Phone Book is empty. There are no contacts available."},
        {131, "<None>"},
        {132, "Contact already exists"},
        {133, "Do you wish to replace it?"},
        {1100, "Add new contact"},
        {1101, "View contact details"},
        {1102, "Delete contact"},
        {1103, "Call number with Internet Telephone"},
        {1104, "Find a contact"},
        {1110, "The number %no% could not be handed to the Internet Telephone. Please try again in a moment."},
        {1300, "Business"},
        {1301, "Business 2"},
        {1302, "Home"},
        {1303, "Home 2"},
        {1304, "Mobile"},
        {1305, "Other"},
        {1314, "There are no phone numbers for this contact."},
        {1316, " - Contact Details"},
        {1317, "New Contact Details"},
        {1319, "Please enter a name for this contact."},
        {2000, "Move number up the list"},
        {2001, "Edit speed dial entry"},
        {2002, "Remove speed dial entry"},
        {2004, "Move number down the list"},
        {2100, "Unable to add contact to Speed Dial"},
        {2101, "All available Speed Dial entries have been used.\n\nDo you wish to open the Speed Dial Manager?"},
        {2102, "Contact number added to Speed Dial"},
        {2104, "The phone number for %name% has been successfully added as a Speed Dial number.\n\n"
               "You can now dial the number by holding down the \"%no%\" key on the Internet Telephone."},
        {2105, "Please enter a number for this Speed Dial entry."},
        {2200, "Key"},
        {2201, "Phone Number"},
        {2203, "Comment"},
        {3000, "Import vCards"},
        {3001, "Export vCards"},
        {3002, "vCard files (*.vcf *.vcard)"},
        {3003, "%count% contacts were imported."},
        {3004, "%count% contacts were exported."},
        {3005, "The file could not be written."},
        {3006, "No contacts were found in the file."},
        {3007, "%count% contacts were already in the Phone Book and were left unchanged."},
        {3008, "%count% contacts could not be written to the Contacts folder."},
        {3009, "%count% contact was imported."},
        {3010, "%count% contact was exported."},
        {3011, "%count% contact was already in the Phone Book and was left unchanged."},
        {3012, "%count% contact could not be written to the Contacts folder."},
    };
    return table;
}

// Empty until a pack is loaded.
platform::lang::Pack& Pack() {
    static platform::lang::Pack pack;
    return pack;
}

// Menu and dialog texts share one map, told apart by the key their callers build. An entry with an
// empty text counts as found and hides the English.
std::string PackText(const std::string& key, std::string_view english) {
    auto it = Pack().texts.find(key);
    return it == Pack().texts.end() ? std::string(english) : it->second;
}

}  // namespace

std::string LoadString(uint32_t id) {
    if (auto it = Pack().strings.find(id); it != Pack().strings.end()) return it->second;
    auto it = BuiltIn().find(id);
    return it == BuiltIn().end() ? std::string() : std::string(it->second);
}

std::string MenuText(uint32_t menu, uint32_t command, std::string_view english) {
    return PackText(platform::lang::MenuKey(menu, command), english);
}

std::string PopupMenuText(uint32_t menu, int position, std::string_view english) {
    return PackText(platform::lang::PopupKey(menu, position), english);
}

std::string DialogText(uint32_t dialog, uint32_t control, std::string_view english) {
    return PackText(platform::lang::DialogKey(dialog, control), english);
}

std::string DialogCaption(uint32_t dialog, std::string_view english) {
    return PackText(platform::lang::CaptionKey(dialog), english);
}

bool LoadLanguagePack(std::string_view folder, std::string_view code) {
    // Emptied first, so every failure below leaves the English texts and not the previous
    // language.
    Pack() = {};
    std::optional<std::filesystem::path> path =
        platform::lang::PackPath(std::filesystem::path(folder) / "Lang", "PBook", code);
    // Without a path nothing is read, and both cases end in the same empty result.
    std::optional<platform::lang::Pack> pack = path ? platform::lang::Read(*path) : std::nullopt;
    // The code inside the file has to match as well, so a pack stored under another language's
    // file name is refused.
    if (!pack || pack->code != platform::lang::NormalisedCode(code)) return false;
    Pack() = std::move(*pack);
    return true;
}

// Works on its own copy and returns it unchanged when the pattern is absent. One call fills one
// mark, so a text with both %name% and %no%, like string 2104, needs two calls.
std::string ReplaceFirst(std::string text, std::string_view pattern, std::string_view replacement) {
    if (size_t at = text.find(pattern); at != std::string::npos) text.replace(at, pattern.size(), replacement);
    return text;
}

// Just 1 takes the singular: with 3003 and 3009, a count of 1 gives "1 contact was imported." and
// 0 gives "0 contacts were imported."
std::string CountText(uint32_t pluralId, uint32_t singularId, int count) {
    return ReplaceFirst(LoadString(count == 1 ? singularId : pluralId), "%count%", std::to_string(count));
}

}  // namespace pbook
