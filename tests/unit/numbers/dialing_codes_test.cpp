/*
 * Checks the ways dialing codes reach the settings store. Choosing a country writes the
 * "Telephony\Default" section, applying the page's rules writes "Telephony", and installed rules,
 * kept as one DRules string, write both and are then cleared. Stored reads the three codes of a
 * section back, so each test can check the section that must change and the one that must not. A
 * PrivateHome comes first, so that the codes start out unset.
 */
#include "numbers/dialing_codes.h"

#include <gtest/gtest.h>

#include "core/phone_settings.h"
#include "core/settings_store.h"
#include "support/private_home.h"

namespace {

// Given as the fallback when reading, it tells a key that was never written from one written as an
// empty string.
constexpr const char* kUnset = "<unset>";

struct Codes {
    std::string international, national, countryCode;
    bool operator==(const Codes&) const = default;
};

// The quotes make trailing blanks and empty codes visible in failure messages, such as "44 "
// against "44".
std::ostream& operator<<(std::ostream& out, const Codes& c) {
    return out << '"' << c.international << "\" \"" << c.national << "\" \"" << c.countryCode << '"';
}

Codes Stored(const char* section) {
    return {SettingsStore::GetString(section, "International Code", kUnset),
            SettingsStore::GetString(section, "National Code", kUnset),
            SettingsStore::GetString(section, "Country Code", kUnset)};
}

const Codes kNothing{kUnset, kUnset, kUnset};

}  // namespace

TEST(DialingCodes, ChosenCountryWritesTheDefaultsWithDigitsOnlyPrefixes) {
    PrivateHome home;
    PhoneSettings settings;
    // The prefixes are reduced to digits, "+00 " to "00" and "(0)" to "0", while "44 " keeps its
    // blank.
    const auto page = ApplyChosenCountry(settings, {"United Kingdom", "+00 ", "(0)", "44 "});

    EXPECT_EQ(settings.country, "United Kingdom");
    EXPECT_EQ(settings.internationalPrefix, "00");
    EXPECT_EQ(settings.nationalPrefix, "0");
    EXPECT_EQ(settings.countryCode, "44 ") << "the country code is taken as it is";
    EXPECT_EQ(SettingsStore::GetString("User Info", "Country", kUnset), "United Kingdom");
    EXPECT_EQ(Stored("Telephony\\Default"), (Codes{"00", "0", "44 "}));
    EXPECT_EQ(Stored("Telephony"), kNothing) << "the codes in use change only when rules are applied";
    EXPECT_EQ(page.country, "United Kingdom");
    // The returned page carries the reduced prefixes, not the text that was passed in.
    EXPECT_EQ((Codes{page.internationalPrefix, page.nationalPrefix, page.countryCode}), (Codes{"00", "0", "44 "}));
}

TEST(DialingCodes, AppliedRulesAreWrittenAsThePageGivesThem) {
    PrivateHome home;
    PhoneSettings settings;
    // Nothing is stripped on this path: "00 " keeps its blank in the settings object and in the
    // store.
    ApplyDialingRules(settings, {"Mexico", "00 ", "01", "52"});

    EXPECT_EQ(settings.country, "Mexico");
    EXPECT_EQ(settings.internationalPrefix, "00 ");
    EXPECT_EQ(Stored("Telephony"), (Codes{"00 ", "01", "52"}));
    EXPECT_EQ(Stored("Telephony\\Default"), kNothing);
    EXPECT_EQ(SettingsStore::GetString("User Info", "Country", kUnset), kUnset) << "the name is not written here";
}

TEST(DialingCodes, InstalledRulesAreSplitAndCleared) {
    struct Case {
        const char* rules;
        Codes written;
    };
    // The rules string runs name, country code, international, national, while Codes starts with
    // the prefixes: "United States,1,011,1" gives {"011", "1", "1"}.
    const Case kCases[] = {
        {"x,44,00,0", {"00", "0", "44"}},
        {"United States,1,011,1", {"011", "1", "1"}},
        {",52,00,01", {"00", "01", "52"}},
        {"x,44,00,0,more", {"00", "0,more", "44"}},  // the national prefix runs to the end
        {"x,44,00", {"00", "", "44"}},                // missing fields are empty
        {"x,44", {"", "", "44"}},
        {"x", {"", "", ""}},
    };
    for (const Case& c : kCases) {
        // A new home for each case, so codes left by the previous one cannot satisfy the checks.
        PrivateHome home;
        SettingsStore::WriteString("Telephony", "DRules", c.rules);
        // Even "x", a name without codes, counts as installed rules and writes three empty codes.
        EXPECT_TRUE(ApplyInstalledDialingRules()) << c.rules;
        EXPECT_EQ(Stored("Telephony"), c.written) << c.rules;
        EXPECT_EQ(Stored("Telephony\\Default"), c.written) << c.rules;
        // The string is emptied, not removed. Empty rules count as none, as the next test shows,
        // so they are applied once.
        EXPECT_EQ(SettingsStore::GetString("Telephony", "DRules", kUnset), "") << c.rules;
    }
}

TEST(DialingCodes, NoInstalledRulesLeaveTheCodesAlone) {
    PrivateHome home;
    SettingsStore::WriteString("Telephony", "International Code", "00");
    EXPECT_FALSE(ApplyInstalledDialingRules());
    SettingsStore::WriteString("Telephony", "DRules", "");
    EXPECT_FALSE(ApplyInstalledDialingRules());
    // The code written beforehand survives, and the other two are still unset rather than empty.
    EXPECT_EQ(Stored("Telephony"), (Codes{"00", kUnset, kUnset}));
    EXPECT_EQ(Stored("Telephony\\Default"), kNothing);
}
