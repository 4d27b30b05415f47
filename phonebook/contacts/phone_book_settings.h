#pragma once
// The phone book's options in AddIns\Phone Book and AddIns, its add-in registration and the
// online-help address.
#include <cstdint>
#include <optional>
#include <string>

struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};

struct PhoneBookOptions {
    std::optional<Placement> placement;  // only when X, Y, CX and CY were all stored
    bool lastNameFirst = true;           // "S0"
    bool byCompany = false;              // "S1"
    uint32_t contactsFlag = 1;           // "Contacts", carried over
    std::optional<std::string> fileValue;  // "File", carried over
    std::string webSite;
    bool keyAvailable = false;  // false when the phone book key could not be created
};

struct PhoneBookColours {
    uint32_t background = 13149440;  // 0x00BBGGRR: red 0, green 165, blue 200
    uint32_t highlight = 16766378;   // red 170, green 212, blue 255
};

namespace phone_book_settings {

std::string DefaultWebSite();
// "Language" of the phone book key in upper case, "EN" when missing or longer than 9 characters.
std::string LanguageCode();
PhoneBookColours ReadColours();
PhoneBookOptions Load();
// Writes the placement, S0, S1, Contacts and (when it was read) File.
void Save(const PhoneBookOptions& options, const Placement& window);
// Writes App, Path and Name.
void RegisterAddIn(const std::string& programName, const std::string& folder, const std::string& name);

// Keeps the whole window on the screen: negative coordinates become 0, a window reaching the
// right or bottom edge is moved back by its size.
Placement ClampToScreen(Placement p, int screenWidth, int screenHeight);

// "http://" + site + "/Phone.asp?task=OH&ver=" + serial, or "&lang=" + code without a serial.
std::string OnlineHelpAddress(const std::string& webSite, const std::string& languageCode);

}  // namespace phone_book_settings
