/*
 * Checks the numbered texts and the language packs that replace them, from the parser up to the
 * lookups for strings, menus and dialogs. Loading a pack changes the language of the whole
 * process; a lookup then takes the pack's text and falls back to English or to the text the caller
 * passes. The fixture returns to English after each of its tests, while the format tests mostly
 * call the parser directly and leave the active language alone.
 */
#include "language_pack.h"
#include "string_table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
class StringTable : public testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a German or Italian pack can't leak into the
    // next test.
    void TearDown() override { LoadLanguagePack("EN"); }

    // Writes in binary mode so that "\r\n" and "\n" reach the parser as given. The stream is a
    // temporary, closed at the end of its statement, so the pack is complete on disk before the
    // folder is returned.
    std::filesystem::path WritePack(const std::string& name, const std::string& contents)
    {
        const std::filesystem::path folder = dir.path().toStdString();
        std::ofstream(folder / name, std::ios::binary) << contents;
        return folder;
    }

    QTemporaryDir dir;
};
}  // namespace

TEST_F(StringTable, EnglishTextsByNumber)
{
    EXPECT_EQ(LoadString(3009), "Disconnected");
    EXPECT_EQ(LoadString(3014), "Transfering");
    EXPECT_EQ(LoadString(4000), "Speed dial - ");
    EXPECT_EQ(LoadString(5001), "<<Auto Select System Default>>");
    EXPECT_EQ(LoadString(6001),
              "The configuration wizard must be completed before using the Internet Telephone client.\n\n"
              " You will be asked to complete the configuration next time you run the program.");
    // A number without a text gives an empty string, not an error.
    EXPECT_EQ(LoadString(1), "");
    EXPECT_EQ(LoadString(3023), "");
    EXPECT_EQ(ActiveLanguage(), "EN");
}

TEST_F(StringTable, ProductNameReplacesPercent)
{
    EXPECT_EQ(LoadApplicationTitle(), "Pelmora Internet Telephone");
    EXPECT_EQ(LoadProductString(130), "Pelmora Messaging");
    EXPECT_EQ(LoadProductString(6604).substr(0, 33), "Logging in to the Pelmora Service");
    EXPECT_EQ(LoadProductString(3000), "Ready");
    // Text 3021 is just "%", so the replacement is the whole result.
    EXPECT_EQ(ReplaceFirstPercent(LoadString(3021), "12"), "12");
    EXPECT_EQ(ReplaceFirstPercent("a % b %", "x"), "a x b %");
    EXPECT_EQ(ReplaceFirstPercent("none", "x"), "none");
}

TEST_F(StringTable, GermanPackBesideTheProgramReplacesTexts)
{
    ASSERT_TRUE(LoadLanguagePack("DE"));
    EXPECT_EQ(ActiveLanguage(), "DE");
    EXPECT_EQ(LoadString(3009), "Getrennt");
    EXPECT_EQ(LoadApplicationTitle(), "Pelmora Internettelefon");
    EXPECT_EQ(LoadString(3021), "%");  // not in the pack: English
    EXPECT_EQ(MenuText(201, 32798, "Log off"), "Abmelden");
    // An item the pack doesn't hold comes back as the caller's own text.
    EXPECT_EQ(MenuText(201, 12345, "Other"), "Other");
    EXPECT_EQ(PopupMenuText(201, 7, "Web Sites"), "Webseiten");
    EXPECT_EQ(DialogText(208, 1024, "Account Number:"), "Kontonummer:");
    EXPECT_EQ(DialogCaption(100, "About Internet Telephone"), "Über Internettelefon");
    // Loading English must drop the pack's menu texts as well as its strings.
    ASSERT_TRUE(LoadLanguagePack("EN"));
    EXPECT_EQ(LoadString(3009), "Disconnected");
    EXPECT_EQ(MenuText(201, 32798, "Log off"), "Log off");
}

TEST_F(StringTable, PackEdgeCases)
{
    const auto folder = WritePack("LangFR.txt", "# comment\r\n\r\nPELMORA-LANGUAGE 1 fr\r\n"
                                                "128\tT\\u00e9l\\\\\n3000\tPr\xC3\xAAt\\tA\\nB\n");
    // A pack whose 128 lacks "%" gets the product name in front; "\r\n" line ends are fine.
    WritePack("LangIT.txt", "PELMORA-LANGUAGE 1 IT\n128\t Telefono\n");
    ASSERT_FALSE(LoadLanguagePackFrom(folder, "FR")) << "\\u is no escape of the format";
    EXPECT_EQ(ActiveLanguage(), "EN");
    // The code is given in lower case, yet it finds LangIT.txt and is reported as "IT".
    ASSERT_TRUE(LoadLanguagePackFrom(folder, "it"));
    EXPECT_EQ(ActiveLanguage(), "IT");
    EXPECT_EQ(LoadApplicationTitle(), "Pelmora Telefono");
    // A failed load afterwards leaves English, not the earlier pack.
    EXPECT_FALSE(LoadLanguagePackFrom(folder, "XX"));
    EXPECT_EQ(ActiveLanguage(), "EN");
    // LoadString returns the text with its "%" still in place; only the title and product
    // functions fill in the name.
    EXPECT_EQ(LoadString(128), "% Internet Telephone");
}

TEST(LanguagePackFormat, BrokenPacksAreRefusedWhole)
{
    const struct {
        const char* what;
        std::string contents;
    } kBroken[] = {
        {"empty", ""},
        {"no header", "3000\tBereit\n"},
        {"header of another code form", "PELMORA-LANGUAGE 1 DEU\n3000\tx\n"},
        {"header of another version", "PELMORA-LANGUAGE 2 DE\n"},
        {"no tab", "PELMORA-LANGUAGE 1 DE\n3000 Bereit\n"},
        {"bad escape", "PELMORA-LANGUAGE 1 DE\n3000\tBe\\reit\n"},
        {"trailing backslash", "PELMORA-LANGUAGE 1 DE\n3000\tBereit\\\n"},
        {"unknown key", "PELMORA-LANGUAGE 1 DE\nfoo\tx\n"},
        {"number too long", "PELMORA-LANGUAGE 1 DE\n99999999999\tx\n"},
        {"menu without item", "PELMORA-LANGUAGE 1 DE\nmenu:201\tx\n"},
        {"dialog with position", "PELMORA-LANGUAGE 1 DE\ndialog:208:@1\tx\n"},
        {"Latin-1 instead of UTF-8", "PELMORA-LANGUAGE 1 DE\n3000\tGr\xFC\xDF\n"},
        {"overlong UTF-8", "PELMORA-LANGUAGE 1 DE\n3000\t\xC0\xAF\n"},
        {"truncated UTF-8", "PELMORA-LANGUAGE 1 DE\n3000\t\xE2\x82"},
        {"too large", "PELMORA-LANGUAGE 1 DE\n# " + std::string(1 << 20, 'x') + "\n"},
    };
    // A refusal must also give a reason, so that an empty error text fails the test too.
    for (const auto& c : kBroken) {
        std::string error;
        EXPECT_FALSE(ParseLanguagePack(c.contents, &error).has_value()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    // Accepted together here: a UTF-8 byte order mark, a lower-case code, a repeated number and an
    // empty text, which is stored as an entry of its own.
    const auto pack = ParseLanguagePack("\xEF\xBB\xBFPELMORA-LANGUAGE 1 de\n3000\ta\\tb\\\\c\\nd\n"
                                        "3000\tlast wins\n4000\t\nmenu:201:@7\tW\ndialog:208:caption\tC\n");
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->code, "DE");
    EXPECT_EQ(pack->strings.at(3000), "last wins");
    EXPECT_EQ(pack->strings.at(4000), "");
    EXPECT_EQ(pack->texts.at("menu:201:@7"), "W");
    EXPECT_EQ(pack->texts.at("dialog:208:caption"), "C");
    // Needs its own pack because the repeated 3000 above overwrites the escaped text. It also
    // shows that the last line may lack a line end.
    EXPECT_EQ(ParseLanguagePack("PELMORA-LANGUAGE 1 DE\n3000\ta\\tb\\\\c\\nd")->strings.at(3000), "a\tb\\c\nd");
}

// A code becomes part of a file name, so just two ASCII letters are accepted. The last bad code is
// one letter but two bytes in UTF-8, which a check of the length alone would let through.
TEST(LanguagePackFormat, OnlyPlainCodesNameAFile)
{
    EXPECT_EQ(LanguagePackPath("/x/Lang", "de"), std::filesystem::path("/x/Lang/LangDE.txt"));
    for (const char* bad : {"", "D", "DEU", "..", "D/", "/E", "D.", "\xC3\xA4"})
        EXPECT_FALSE(LanguagePackPath("/x/Lang", bad).has_value()) << bad;
    EXPECT_FALSE(LoadLanguagePack("../.."));
}
