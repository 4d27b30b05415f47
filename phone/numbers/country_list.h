#pragma once
// The country list of the configuration wizard's country page: one row per country with its
// calling code and its international and national dialing prefixes, in the order the source
// delivers them. The source is the country module (the telephony service's stand-in) and, when
// that cannot deliver, the shipped file "Country.lst":
//   line 1: the number of entries; then one line per country, at most 255 characters:
//   Name+Code+InternationalPrefix+NationalPrefix
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kCountryRuleLimit = 9;   // characters kept of each prefix
inline constexpr size_t kCountryLineLimit = 255; // characters of a line of Country.lst

struct CountryRow {
    uint32_t countryCode = 0;
    std::string internationalRule;  // at most kCountryRuleLimit characters
    std::string nationalRule;       // at most kCountryRuleLimit characters
};

struct CountryTable {
    std::vector<std::string> names;  // names[i] belongs to rows[i]
    std::vector<CountryRow> rows;
};

// Appends a row, both prefixes cut to kCountryRuleLimit characters.
void AddCountry(CountryTable& table, std::string_view name, uint32_t countryCode, std::string_view international,
                std::string_view national);

// From the country module, names in the language of languageCode; nothing when the module is
// missing or fails. The module is bound once per process, a failure too.
std::optional<CountryTable> CountriesFromTelephony(std::string_view languageCode);

// The contents of a Country.lst. At most the announced number of lines is read; lines longer than
// kCountryLineLimit or without three '+' are skipped (they still count).
CountryTable ParseCountryFile(std::string_view text);
// Country.lst from the program's data folder; nothing when it cannot be read.
std::optional<CountryTable> CountriesFromFile();
std::optional<CountryTable> CountriesFromFile(const std::filesystem::path& file);
// Beside the program (a build tree), else the installation's data folder.
std::filesystem::path CountryFilePath();

// The file form of a table (what the build ships).
std::string FormatCountryFile(const CountryTable& table);
