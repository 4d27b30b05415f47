/*
 * Builds the country list from libphonenumber's regions, with ICU supplying the display names. For
 * each region it works out the name and both dialling prefixes and hands them to the caller's
 * sink, one row at a time. The strings behind a row are locals of the loop, so the sink must copy
 * what it wants to keep.
 */
#include "countries/country_module.h"

#include <cctype>
#include <set>
#include <string>

#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The international prefix a caller in region dials: the digits in front of an international
// freephone number (+800) formatted for dialling from there. Regions with several prefixes and no
// preferred one format it as "+800 ...": they have none to offer.
std::string InternationalPrefix(const PhoneNumberUtil& util, const PhoneNumber& freephone, const std::string& region)
{
    std::string formatted;
    util.FormatOutOfCountryCallingNumber(freephone, region, &formatted);
    // The freephone number is a probe: "00 800 1234 5678" gives "00", the text in front of " 800".
    const size_t end = formatted.find(" 800");
    if (formatted.empty() || formatted[0] == '+' || end == std::string::npos) return {};
    return formatted.substr(0, end);
}

std::string RegionName(const std::string& region, const icu::Locale& language)
{
    icu::UnicodeString name;
    icu::Locale(nullptr, region.c_str()).getDisplayCountry(language, name);
    std::string text;
    name.toUTF8String(text);
    return text.empty() ? region : text;
}

}  // namespace

extern "C" int pelmora_list_countries(const char* languageCode, PelmoraCountrySink sink, void* context)
{
    if (!sink) return -1;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    std::set<std::string> regions;
    util->GetSupportedRegions(&regions);
    PhoneNumber freephone;
    // Failures are answered before the first row goes out, so a negative result means that the
    // sink got nothing.
    if (regions.empty() || !util->GetExampleNumberForNonGeoEntity(800, &freephone)) return -1;

    std::string language = languageCode ? languageCode : "EN";
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const icu::Locale display(language.c_str());

    int count = 0;
    for (const std::string& region : regions) {
        const std::string name = RegionName(region, display);
        const std::string international = InternationalPrefix(*util, freephone, region);
        std::string national;
        // The flag strips marks that are not digits, such as the '~' for a wait for the dialling
        // tone.
        util->GetNddPrefixForRegion(region, true, &national);
        const PelmoraCountry country{name.c_str(), static_cast<uint32_t>(util->GetCountryCodeForRegion(region)),
                                     international.c_str(), national.c_str()};
        sink(context, &country);
        ++count;
    }
    return count;
}
