#pragma once
// The interface of the country module (libvellicor_countries.so), the stand-in for the telephony
// service's country list: libphonenumber's region metadata with region names from ICU. The phone
// binds it at run time, so an installation without it falls back to "Country.lst".
#include <cstdint>

extern "C" {

struct PelmoraCountry {
    const char* name;                 // UTF-8, in the language asked for
    uint32_t countryCode;             // e.g. 44
    const char* internationalPrefix;  // e.g. "00"; empty where the region has no single one
    const char* nationalPrefix;       // e.g. "0"; may be empty
};

using PelmoraCountrySink = void (*)(void* context, const PelmoraCountry* country);

// Hands every region to sink, ordered by region code; answers how many, negative on failure.
// languageCode is the phone's two-letter language ("EN", "DE").
int pelmora_list_countries(const char* languageCode, PelmoraCountrySink sink, void* context);
}

inline constexpr const char* kCountryModuleName = "libvellicor_countries.so";
inline constexpr const char* kCountryListFunction = "pelmora_list_countries";
