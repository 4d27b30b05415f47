/*
 * Fills a country table from one of two sources and turns a table back into file text. The module
 * route binds a library function once and lets it call back for each row; the file route reads the
 * whole file and parses it. Both add rows through AddCountry, which cuts the prefixes and keeps
 * names and rows in step. Neither route falls back to the other, so that choice is the caller's.
 */
#include "numbers/country_list.h"

#include <dlfcn.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "countries/country_module.h"
#include "module/program_module.h"
#ifndef PELMORA_DATA_FROM_BIN
#define PELMORA_DATA_FROM_BIN "../share/pelmora"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kCountryFileName = "Country.lst";

// Follows the link to the running program, so the working directory does not matter. On failure
// the path is empty, and the paths built on it become relative to the working directory.
fs::path ProgramFolder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

using ListCountries = int (*)(const char*, PelmoraCountrySink, void*);

ListCountries BindModule()
{
    void* module = platform::OpenProgramModule(kCountryModuleName, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<ListCountries>(dlsym(module, kCountryListFunction)) : nullptr;
}

std::string_view Cut(std::string_view text, size_t limit) { return text.substr(0, std::min(text.size(), limit)); }

// Leading digits as a number, 0 without any; saturates rather than wrapping.
uint32_t LeadingNumber(std::string_view text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Clamping at each digit keeps the 64-bit product from overflowing: "99999999999" ends at
        // 4294967295.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
    }
    return static_cast<uint32_t>(value);
}

// What "%d\n" leaves: the count, then everything after the white space that follows it.
int ReadCount(std::string_view& text)
{
    size_t i = text.find_first_not_of(" \t\r\n\f\v");
    if (i == std::string_view::npos) i = text.size();
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits = i;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = std::min<uint64_t>(value * 10 + (text[i++] - '0'), INT32_MAX);
    // Without a digit the text stays untouched and the count is 0, so no line is read.
    if (i == digits) return 0;
    const size_t next = text.find_first_not_of(" \t\r\n\f\v", i);
    text.remove_prefix(next == std::string_view::npos ? text.size() : next);
    return negative ? 0 : static_cast<int>(value);
}

}  // namespace

void AddCountry(CountryTable& table, std::string_view name, uint32_t countryCode, std::string_view international,
                std::string_view national)
{
    table.names.emplace_back(name);
    table.rows.push_back({countryCode, std::string(Cut(international, kCountryRuleLimit)),
                          std::string(Cut(national, kCountryRuleLimit))});
}

std::optional<CountryTable> CountriesFromTelephony(std::string_view languageCode)
{
    static std::once_flag bound;
    static ListCountries list = nullptr;
    // A null result is kept too, so a missing module is not searched for again; threads that
    // arrive during the binding wait for it.
    std::call_once(bound, [] { list = BindModule(); });
    if (!list) return std::nullopt;
    CountryTable table;
    const std::string language(languageCode);
    // The lambda captures nothing, as it must convert to a plain function pointer; the table
    // travels through context. Null strings become empty ones because a string_view must not be
    // built from null.
    const int count = list(language.c_str(), [](void* context, const PelmoraCountry* c) {
        AddCountry(*static_cast<CountryTable*>(context), c->name ? c->name : "", c->countryCode,
                   c->internationalPrefix ? c->internationalPrefix : "", c->nationalPrefix ? c->nationalPrefix : "");
    }, &table);
    if (count < 0) return std::nullopt;
    return table;
}

CountryTable ParseCountryFile(std::string_view text)
{
    CountryTable table;
    int remaining = ReadCount(text);
    // The cap applies to the reservation only: a file that announces 2147483647 rows does not
    // claim memory for them, while a real list may still grow past 1000.
    table.names.reserve(static_cast<size_t>(std::min(remaining, 1000)));
    table.rows.reserve(table.names.capacity());
    while (remaining-- > 0 && !text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text moves past the line before any check, so a skipped line is not read again.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kCountryLineLimit) continue;
        const size_t first = line.find('+');
        // A failed search hands its npos on to the next, so testing the third position covers all
        // three.
        const size_t second = first == std::string_view::npos ? first : line.find('+', first + 1);
        const size_t third = second == std::string_view::npos ? second : line.find('+', second + 1);
        if (third == std::string_view::npos) continue;
        // "Germany+49+00+0" gives the name "Germany", code 49 and the prefixes "00" and "0". A
        // further '+' would stay in the national prefix.
        AddCountry(table, line.substr(0, first), LeadingNumber(line.substr(first + 1, second - first - 1)),
                   line.substr(second + 1, third - second - 1), line.substr(third + 1));
    }
    return table;
}

std::optional<CountryTable> CountriesFromFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return ParseCountryFile(contents.str());
}

std::optional<CountryTable> CountriesFromFile() { return CountriesFromFile(CountryFilePath()); }

fs::path CountryFilePath()
{
    const fs::path bin = ProgramFolder();
    std::error_code ec;
    if (fs::exists(bin / kCountryFileName, ec)) return bin / kCountryFileName;
    return bin / PELMORA_DATA_FROM_BIN / kCountryFileName;
}

std::string FormatCountryFile(const CountryTable& table)
{
    // ParseCountryFile stops at this count, so it has to equal the number of lines that follow.
    std::string text = std::to_string(table.rows.size()) + "\n";
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const CountryRow& row = table.rows[i];
        text += table.names[i] + "+" + std::to_string(row.countryCode) + "+" + row.internationalRule + "+" +
                row.nationalRule + "\n";
    }
    return text;
}
