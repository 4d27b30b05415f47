#include "resources/strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>

namespace pbook {
namespace {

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

std::map<uint32_t, std::string>& Pack() {
    static std::map<uint32_t, std::string> pack;
    return pack;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The code comes from the settings: only letters and digits may become part of the pack's path.
bool IsLanguageCode(std::string_view code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

std::string LoadString(uint32_t id) {
    if (auto it = Pack().find(id); it != Pack().end()) return it->second;
    auto it = BuiltIn().find(id);
    return it == BuiltIn().end() ? std::string() : std::string(it->second);
}

bool LoadLanguagePack(std::string_view folder, std::string_view code) {
    std::ifstream in;
    if (IsLanguageCode(code)) in.open(std::string(folder) + "/Lang/PBook" + std::string(code) + ".lng");
    if (!in.is_open()) {
        Pack().clear();
        return false;
    }
    std::map<uint32_t, std::string> pack;
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        uint32_t id = 0;
        if (eq == std::string::npos || std::from_chars(line.data(), line.data() + eq, id).ec != std::errc()) continue;
        pack[id] = Unescape(std::string_view(line).substr(eq + 1));
    }
    Pack() = std::move(pack);
    return true;
}

std::string ReplaceFirst(std::string text, std::string_view pattern, std::string_view replacement) {
    if (size_t at = text.find(pattern); at != std::string::npos) text.replace(at, pattern.size(), replacement);
    return text;
}

std::string CountText(uint32_t pluralId, uint32_t singularId, int count) {
    return ReplaceFirst(LoadString(count == 1 ? singularId : pluralId), "%count%", std::to_string(count));
}

}  // namespace pbook
