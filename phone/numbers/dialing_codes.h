#pragma once
// The user's dialing codes in the settings: Telephony (the codes in use), Telephony\Default (the
// codes of the chosen country, offered by the dialing-rules page) and User Info\Country.
#include <string>

struct PhoneSettings;

struct DialingCodeValues {
    std::string country;
    std::string internationalPrefix;
    std::string nationalPrefix;
    std::string countryCode;
};

// The configuration wizard chose a country (WM_PHONE_COUNTRY_CHOSEN, 0x403): takes the four values,
// keeps only the digits of the two prefixes, writes User Info\Country and Telephony\Default.
// Answers the values to put back into the wizard's dialing-rules page, as current values and,
// the three codes, as its defaults.
DialingCodeValues ApplyChosenCountry(PhoneSettings& settings, const DialingCodeValues& chosen);

// The dialing-rules page applied its values (WM_PHONE_DIALING_RULES, 0x40A): takes them as they
// are and writes the three codes to Telephony (the loader strips non-digits at the next start).
void ApplyDialingRules(PhoneSettings& settings, const DialingCodeValues& page);

// Dialing rules left by the installation in Telephony\DRules ("unused,country code,international
// prefix,national prefix") go to Telephony and Telephony\Default and DRules is emptied. Answers
// whether there were any. Runs just before the configuration wizard.
bool ApplyInstalledDialingRules();
