/*
 * Checks country lists read from text, from a file and from the country module. Rows turns a
 * CountryTable into plain Row values, so whole lists can be compared at once and printed when they
 * differ, while Find picks a single country by name. The text cases fix how the announced count,
 * malformed lines and overlong fields are treated. The last test ties the sources together by
 * requiring the shipped file and the module's English list to match.
 */
#include "numbers/country_list.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

struct Row {
    std::string name;
    uint32_t code;
    std::string international, national;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print rows in the same '+' form as the file's lines.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.name << '+' << r.code << '+' << r.international << '+' << r.national;
}

// Names and rules sit in two parallel lists joined by index, so names must have at least as many
// entries as rows.
std::vector<Row> Rows(const CountryTable& table) {
    std::vector<Row> rows;
    for (size_t i = 0; i < table.rows.size(); ++i)
        rows.push_back({table.names[i], table.rows[i].countryCode, table.rows[i].internationalRule,
                        table.rows[i].nationalRule});
    return rows;
}

// Returns the first match. An absent country gives an empty optional, which equals no Row, so the
// comparisons in the tests fail without dereferencing it.
std::optional<Row> Find(const CountryTable& table, const std::string& name) {
    for (const Row& row : Rows(table))
        if (row.name == name) return row;
    return std::nullopt;
}

}  // namespace

TEST(CountryFile, LinesAreReadAsTheFileAnnouncesThem) {
    const std::string longLine = "Long" + std::string(300, 'x') + "+1+00+0";
    // In the cut case "0123456789AB" becomes "012345678", and the rest, "1+2+3+4+5+6", becomes the
    // nine characters "1+2+3+4+5". In the skipped case the two bad lines use up two of the three
    // announced, which leaves only B.
    const struct {
        const char* what;
        std::string text;
        std::vector<Row> expected;
    } cases[] = {
        {"count 3, five lines", "3\nA+1+00+0\nB+2+00+0\nC+3+00+0\nD+4+00+0\nE+5+00+0\n",
         {{"A", 1, "00", "0"}, {"B", 2, "00", "0"}, {"C", 3, "00", "0"}}},
        {"more announced than there are", "9\nA+1+00+0\n", {{"A", 1, "00", "0"}}},
        {"last line without a line end keeps its national prefix", "2\nA+1+00+0\nB+52+00+01",
         {{"A", 1, "00", "0"}, {"B", 52, "00", "01"}}},
        {"Windows line ends", "1\r\nUnited Kingdom+44+00+0\r\n", {{"United Kingdom", 44, "00", "0"}}},
        {"lines without three '+' are skipped but counted", "3\nNo separators\nA+1+00\nB+2+00+0\n",
         {{"B", 2, "00", "0"}}},
        {"an enormous line is skipped", "2\n" + longLine + "\nB+2+00+0\n", {{"B", 2, "00", "0"}}},
        {"a code without digits is 0, leading digits count", "2\nA+x1+00+0\nB+44a+00+0\n",
         {{"A", 0, "00", "0"}, {"B", 44, "00", "0"}}},
        {"prefixes cut to nine characters, further '+' kept", "1\nA+1+0123456789AB+1+2+3+4+5+6\n",
         {{"A", 1, "012345678", "1+2+3+4+5"}}},
        {"no count", "A+1+00+0\n", {}},
        {"negative count", "-2\nA+1+00+0\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Rows(ParseCountryFile(c.text)), c.expected) << c.what;
}

TEST(CountryFile, AMissingFileIsNoList) {
    // A missing file gives no table at all, unlike unusable text, which parses to a table without
    // rows.
    EXPECT_FALSE(CountriesFromFile("/nonexistent/Country.lst"));
}

// The module and the shipped file lie beside the test, as beside the phone.
TEST(CountryModule, RegionsCarryTheirCallingCodeAndPrefixes) {
    const std::optional<CountryTable> english = CountriesFromTelephony("EN");
    ASSERT_TRUE(english) << "the country module was not found beside the test";
    // A lower bound rather than an exact number, so the list may gain or lose a few regions.
    EXPECT_GT(english->rows.size(), 200u);
    EXPECT_EQ(Find(*english, "United Kingdom"), (Row{"United Kingdom", 44, "00", "0"}));
    EXPECT_EQ(Find(*english, "United States"), (Row{"United States", 1, "011", "1"}));
    EXPECT_EQ(Find(*english, "Mexico"), (Row{"Mexico", 52, "00", "01"}));

    const std::optional<CountryTable> german = CountriesFromTelephony("DE");
    ASSERT_TRUE(german);
    // The language changes the name only; code and prefixes equal those of the English entry.
    EXPECT_EQ(Find(*german, "Vereinigtes Königreich"), (Row{"Vereinigtes Königreich", 44, "00", "0"}));
}

TEST(CountryModule, TheShippedFileHoldsTheModulesEnglishList) {
    const std::optional<CountryTable> shipped = CountriesFromFile(CountryFilePath());
    ASSERT_TRUE(shipped) << CountryFilePath();
    // Order counts as well as content: a row added, renamed or moved in one list must be matched
    // in the other.
    EXPECT_EQ(Rows(*shipped), Rows(*CountriesFromTelephony("EN")));
}
