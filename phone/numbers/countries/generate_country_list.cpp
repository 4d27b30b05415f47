// Writes the "Country.lst" the phone ships, from the same data as the country module, in English:
// the fallback for an installation where the module cannot be loaded.
#include <cstdio>
#include <fstream>

#include "countries/country_module.h"
#include "numbers/country_list.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    CountryTable table;
    const int count = pelmora_list_countries("EN", [](void* context, const PelmoraCountry* c) {
        AddCountry(*static_cast<CountryTable*>(context), c->name, c->countryCode, c->internationalPrefix,
                   c->nationalPrefix);
    }, &table);
    if (count <= 0) {
        std::fprintf(stderr, "no country data\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << FormatCountryFile(table);
    return out.good() ? 0 : 1;
}
