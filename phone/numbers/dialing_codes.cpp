/*
 * Carries the dialling codes into the phone settings and two stored sections, the codes in use and
 * the defaults. Choosing a country writes only the defaults, and applying the rules page writes
 * only the codes in use; both update the PhoneSettings first. Rules left by the installation go to
 * both sections without touching a PhoneSettings.
 */
#include "numbers/dialing_codes.h"

#include <string_view>

#include "core/phone_settings.h"
#include "core/settings_store.h"
#include "numbers/dialing_rules.h"

namespace {

constexpr const char* kTelephony = "Telephony";
constexpr const char* kTelephonyDefault = "Telephony\\Default";

// All three codes have the same type, so swapped arguments would still compile; the country code
// comes last here but first among the DRules fields used.
void WriteCodes(const char* section, std::string_view international, std::string_view national,
                std::string_view countryCode) {
    SettingsStore::WriteString(section, "International Code", international);
    SettingsStore::WriteString(section, "National Code", national);
    SettingsStore::WriteString(section, "Country Code", countryCode);
}

void TakeValues(PhoneSettings& settings, const DialingCodeValues& values) {
    settings.country = values.country;
    settings.internationalPrefix = values.internationalPrefix;
    settings.nationalPrefix = values.nationalPrefix;
    settings.countryCode = values.countryCode;
}

// The field after the n-th comma, up to the next; the last field runs to the end. Fields the
// value does not have are empty.
std::string_view Field(std::string_view text, int index, bool last) {
    for (int i = 0; i < index; ++i) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos) return {};
        text.remove_prefix(comma + 1);
    }
    // For "x,44,00,0" index 1 gives "44" and index 2 "00"; index 3 with last set gives "0" and
    // would keep any commas after it.
    return last ? text : text.substr(0, text.find(','));
}

}  // namespace

DialingCodeValues ApplyChosenCountry(PhoneSettings& settings, const DialingCodeValues& chosen) {
    TakeValues(settings, chosen);
    SettingsStore::WriteString("User Info", "Country", settings.country);
    // Stripping comes before the write and the answer, so settings, stored defaults and wizard
    // page agree.
    settings.internationalPrefix = KeepDigits(settings.internationalPrefix);
    settings.nationalPrefix = KeepDigits(settings.nationalPrefix);
    WriteCodes(kTelephonyDefault, settings.internationalPrefix, settings.nationalPrefix, settings.countryCode);
    return {settings.country, settings.internationalPrefix, settings.nationalPrefix, settings.countryCode};
}

void ApplyDialingRules(PhoneSettings& settings, const DialingCodeValues& page) {
    TakeValues(settings, page);
    WriteCodes(kTelephony, settings.internationalPrefix, settings.nationalPrefix, settings.countryCode);
}

bool ApplyInstalledDialingRules() {
    const std::string rules = SettingsStore::GetString(kTelephony, "DRules", "");
    if (rules.empty()) return false;
    // The fields are views into rules, which must stay alive and unchanged until both sections are
    // written.
    const std::string_view text(rules);
    const std::string_view countryCode = Field(text, 1, false);
    const std::string_view international = Field(text, 2, false);
    const std::string_view national = Field(text, 3, true);
    WriteCodes(kTelephony, international, national, countryCode);
    WriteCodes(kTelephonyDefault, international, national, countryCode);
    // Emptied last, so a run cut short before this line leaves the rules to be applied again.
    SettingsStore::WriteString(kTelephony, "DRules", "");
    return true;
}
