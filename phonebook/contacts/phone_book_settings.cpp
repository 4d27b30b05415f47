/*
 * Keeps the phone book's per-user settings in the registry and builds the online-help address from
 * them. The functions that touch the registry open their key on each call and hold no state, so
 * the caller carries the PhoneBookOptions from Load to Save. When a key or value is missing, reads
 * fall back to defaults and writes are silently skipped. Save takes the window's placement as a
 * separate argument and does not look at the one in the options.
 */
#include "contacts/phone_book_settings.h"

#include <cctype>

#include "registry/registry.h"
#include "speeddial/product_keys.h"

namespace phone_book_settings {

using platform::reg::Hive;
using platform::reg::Key;

namespace {

// Counts characters without the NUL, so LanguageCode adds 1. The byte limits below include the
// NUL: 100 bytes admit 99 characters.
constexpr size_t kMaxLanguageChars = 9;
constexpr size_t kMaxWebSiteBytes = 100;
constexpr size_t kMaxFileBytes = 260;
constexpr size_t kMaxShortStringBytes = 50;

// A string value as read into a buffer of `bufferBytes` (with its NUL); nothing when it is longer.
std::optional<std::string> ReadString(const Key& key, const char* name, size_t bufferBytes) {
    std::optional<std::string> value = key.GetString(name);
    // A value that is too long is dropped as a whole, not cut: with a 260-byte limit 259
    // characters pass and 260 count as missing.
    if (value && value->size() + 1 > bufferBytes) return std::nullopt;
    return value;
}

// Only the lowest byte of a stored flag counts.
bool ReadFlag(const Key& key, const char* name, bool fallback) {
    std::optional<uint32_t> value = key.GetDword(name);
    // A stored 0x100 reads as false and 0x101 as true. The fallback applies only when no value is
    // stored.
    return value ? (*value & 0xFF) != 0 : fallback;
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9" and a blank "%20". The unsigned loop
// variable keeps bytes above 127 from being negative, which isalnum and the index into kHex could
// not take.
std::string PercentEncode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string DefaultWebSite() { return PELMORA_PHONEBOOK_WEB_SITE; }

std::string LanguageCode() {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    std::optional<std::string> code = key ? ReadString(*key, "Language", kMaxLanguageChars + 1) : std::nullopt;
    if (!code) return "EN";
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : *code) c = char(std::toupper(static_cast<unsigned char>(c)));
    return *code;
}

// The two colours fall back separately, so one stored colour is used even when the other is
// missing.
PhoneBookColours ReadColours() {
    PhoneBookColours colours;
    if (std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kAddIns)) {
        colours.background = key->GetDword("BackGround RGB").value_or(colours.background);
        colours.highlight = key->GetDword("HiLite RGB").value_or(colours.highlight);
    }
    return colours;
}

PhoneBookOptions Load() {
    PhoneBookOptions options;
    options.webSite = DefaultWebSite();
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    if (!key) return options;
    options.keyAvailable = true;
    // The four values count only together; a partly stored placement is ignored.
    std::optional<uint32_t> x = key->GetDword("X"), y = key->GetDword("Y"), cx = key->GetDword("CX"),
                            cy = key->GetDword("CY");
    // The cast brings back negative coordinates that Save stored as unsigned: 0xFFFFFFF6 becomes
    // -10.
    if (x && y && cx && cy) options.placement = Placement{int32_t(*x), int32_t(*y), int32_t(*cx), int32_t(*cy)};
    options.lastNameFirst = ReadFlag(*key, "S0", true);
    options.byCompany = ReadFlag(*key, "S1", false);
    options.contactsFlag = key->GetDword("Contacts").value_or(1);
    options.fileValue = ReadString(*key, "File", kMaxFileBytes);
    // Must follow both reads above: without a usable File, the stored Contacts value is overruled
    // by 1.
    if (!options.fileValue) options.contactsFlag = 1;
    // A missing or overlong site leaves the default set at the top in place.
    if (std::optional<std::string> site = ReadString(*key, "Web Site", kMaxWebSiteBytes)) options.webSite = *site;
    return options;
}

void Save(const PhoneBookOptions& options, const Placement& window) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    if (!key) return;
    key->SetDword("X", uint32_t(window.x));
    key->SetDword("Y", uint32_t(window.y));
    key->SetDword("CX", uint32_t(window.width));
    key->SetDword("CY", uint32_t(window.height));
    key->SetDword("S0", options.lastNameFirst ? 1 : 0);
    key->SetDword("S1", options.byCompany ? 1 : 0);
    key->SetDword("Contacts", options.contactsFlag);
    // Without a value from Load, the File entry in the registry stays untouched. The web site is
    // not written back at all.
    if (options.fileValue) key->SetString("File", *options.fileValue);
}

void RegisterAddIn(const std::string& programName, const std::string& folder, const std::string& name) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    if (!key) return;
    key->SetString("App", programName);
    key->SetString("Path", folder);
    key->SetString("Name", name);
}

Placement ClampToScreen(Placement p, int screenWidth, int screenHeight) {
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    // With a screen 1024 wide, x 900 and width 200 reach 1100, so x becomes 824. A window that
    // ends exactly at the edge keeps its place.
    if (p.x + p.width >= screenWidth) p.x = screenWidth - p.width;
    if (p.y + p.height >= screenHeight) p.y = screenHeight - p.height;
    return p;
}

std::string OnlineHelpAddress(const std::string& webSite, const std::string& languageCode) {
    std::string hive;
    if (std::optional<Key> key = Key::Open(Hive::CurrentUser, product_keys::kPhoneBook))
        hive = ReadString(*key, "Hive", kMaxShortStringBytes).value_or("");
    // A missing, overlong or empty "Hive" value selects the default name in the path.
    std::string versionKey = "SOFTWARE\\Zephlin\\" + (hive.empty() ? std::string("Zephlin") : hive) + "\\Version";
    std::optional<Key> version = Key::Create(Hive::CurrentUser, versionKey);
    std::string serial = version ? ReadString(*version, "Serial", kMaxShortStringBytes).value_or("") : "";
    std::string base = "http://" + webSite + "/Phone.asp?task=OH&";
    return serial.empty() ? base + "lang=" + PercentEncode(languageCode) : base + "ver=" + PercentEncode(serial);
}

}  // namespace phone_book_settings
