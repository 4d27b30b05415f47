// The phone book's registry options: language, colours, placement, carried-over values, help address.
#include <gtest/gtest.h>

#include <fstream>

#include "contacts/phone_book_settings.h"
#include "registry/registry.h"
#include "resources/strings.h"
#include "speeddial/product_keys.h"
#include "support/private_settings.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;

class PhoneBookSettingsTest : public ::testing::Test {
protected:
    Key PhoneBookKey() { return *Key::Create(Hive::CurrentUser, product_keys::kPhoneBook); }
    PrivateSettings home;
};

TEST_F(PhoneBookSettingsTest, LanguageIsUpperCaseAndAtMostNineCharacters) {
    EXPECT_EQ(phone_book_settings::LanguageCode(), "EN");
    PhoneBookKey().SetString("Language", "de");
    EXPECT_EQ(phone_book_settings::LanguageCode(), "DE");
    PhoneBookKey().SetString("Language", "abcdefghij");
    EXPECT_EQ(phone_book_settings::LanguageCode(), "EN");

    std::filesystem::create_directories(home.root() / "Lang");
    std::ofstream(home.root() / "Lang" / "PBookDE.lng") << "128=Telefonbuch\n2101=Alle belegt.\\n\\nVerwalten?\nbad line\n";
    EXPECT_FALSE(pbook::LoadLanguagePack(home.root().string(), "FR"));
    EXPECT_EQ(pbook::LoadString(128), "Phone Book");
    ASSERT_TRUE(pbook::LoadLanguagePack(home.root().string(), "DE"));
    EXPECT_EQ(pbook::LoadString(128), "Telefonbuch");
    EXPECT_EQ(pbook::LoadString(2101), "Alle belegt.\n\nVerwalten?");
    EXPECT_EQ(pbook::LoadString(131), "<None>") << "texts the pack lacks stay English";
    EXPECT_FALSE(pbook::LoadLanguagePack(home.root().string(), "XX"));
    EXPECT_EQ(pbook::LoadString(128), "Phone Book");

    // A stored code never leads the pack's path out of the folder.
    std::filesystem::create_directories(home.root() / "Lang" / "PBook");
    std::ofstream(home.root() / "ELSEWHERE.lng") << "128=Elsewhere\n";
    EXPECT_FALSE(pbook::LoadLanguagePack(home.root().string(), "/../../ELSEWHERE"));
    EXPECT_EQ(pbook::LoadString(128), "Phone Book");
}

TEST_F(PhoneBookSettingsTest, OptionsDefaultsAndCarriedOverValues) {
    PhoneBookOptions fresh = phone_book_settings::Load();
    EXPECT_TRUE(fresh.keyAvailable);
    EXPECT_TRUE(fresh.lastNameFirst);
    EXPECT_FALSE(fresh.byCompany);
    EXPECT_FALSE(fresh.placement);
    EXPECT_FALSE(fresh.fileValue);
    EXPECT_EQ(fresh.webSite, phone_book_settings::DefaultWebSite());
    EXPECT_TRUE(fresh.webSite.ends_with(".example"));

    Key key = PhoneBookKey();
    key.SetDword("S0", 0x100);  // only the lowest byte counts
    key.SetDword("S1", 0x201);
    key.SetDword("Contacts", 7);
    key.SetDword("X", 10);
    key.SetDword("Y", 20);
    key.SetDword("CX", 30);
    PhoneBookOptions read = phone_book_settings::Load();
    EXPECT_FALSE(read.lastNameFirst);
    EXPECT_TRUE(read.byCompany);
    EXPECT_EQ(read.contactsFlag, 1u) << "forced to 1 without File";
    EXPECT_FALSE(read.placement) << "CY is missing";
    key.SetString("File", "x.wab");
    EXPECT_EQ(phone_book_settings::Load().contactsFlag, 7u);

    PhoneBookColours colours = phone_book_settings::ReadColours();
    EXPECT_EQ(colours.background, 13149440u);
    EXPECT_EQ(colours.highlight, 16766378u);
}

TEST_F(PhoneBookSettingsTest, PlacementIsClampedToTheScreen) {
    struct Case {
        Placement in;
        int x, y;
    } cases[] = {
        {{-5, -7, 200, 300}, 0, 0},
        {{1200, 100, 200, 300}, 1080, 100},
        {{100, 800, 200, 300}, 100, 724},
        {{1080, 724, 200, 300}, 1080, 724},
        {{1079, 723, 200, 300}, 1079, 723},
    };
    for (const Case& c : cases) {
        Placement p = phone_book_settings::ClampToScreen(c.in, 1280, 1024);
        EXPECT_EQ(p.x, c.x) << c.in.x;
        EXPECT_EQ(p.y, c.y) << c.in.y;
    }
}

TEST_F(PhoneBookSettingsTest, OnlineHelpAddressCarriesTheSerialOrTheLanguage) {
    EXPECT_EQ(phone_book_settings::OnlineHelpAddress("help.example", "EN"),
              "http://help.example/Phone.asp?task=OH&lang=EN");
    EXPECT_TRUE(platform::reg::KeyExists(Hive::CurrentUser, "SOFTWARE\\Zephlin\\Zephlin\\Version"));
    Key::Create(Hive::CurrentUser, "SOFTWARE\\Zephlin\\Zephlin\\Version")->SetString("Serial", "4.60.1");
    EXPECT_EQ(phone_book_settings::OnlineHelpAddress("help.example", "EN"),
              "http://help.example/Phone.asp?task=OH&ver=4.60.1");
    PhoneBookKey().SetString("Hive", "Other");
    Key::Create(Hive::CurrentUser, "SOFTWARE\\Zephlin\\Other\\Version")->SetString("Serial", "a&b=c");
    EXPECT_EQ(phone_book_settings::OnlineHelpAddress("help.example", "DE"),
              "http://help.example/Phone.asp?task=OH&ver=a%26b%3Dc");
}

TEST_F(PhoneBookSettingsTest, AddInRegistrationAndSavedOptions) {
    phone_book_settings::RegisterAddIn("ostrilo", "/opt/pelmora/bin", "Phone Book");
    Key key = PhoneBookKey();
    EXPECT_EQ(key.GetString("App"), "ostrilo");
    EXPECT_EQ(key.GetString("Path"), "/opt/pelmora/bin");
    EXPECT_EQ(key.GetString("Name"), "Phone Book");
    PhoneBookOptions options;
    options.byCompany = true;
    phone_book_settings::Save(options, {-3, 4, 230, 400});
    EXPECT_EQ(int32_t(*key.GetDword("X")), -3);
    EXPECT_EQ(key.GetDword("CY"), 400u);
    EXPECT_EQ(key.GetDword("S0"), 1u);
    EXPECT_EQ(key.GetDword("S1"), 1u);
    EXPECT_FALSE(key.GetString("File")) << "File is written only when it was read";
}

}  // namespace

TEST(PhoneBookStrings, CountsOfOneTakeTheSingularText) {
    struct Case {
        int count;
        const char* text;
    } cases[] = {{0, "0 contacts were imported."}, {1, "1 contact was imported."}, {2, "2 contacts were imported."}};
    for (const Case& c : cases) EXPECT_EQ(pbook::CountText(3003, 3009, c.count), c.text) << c.count;
    EXPECT_EQ(pbook::CountText(3004, 3010, 1), "1 contact was exported.");
    EXPECT_EQ(pbook::CountText(3007, 3011, 1), "1 contact was already in the Phone Book and was left unchanged.");
    EXPECT_EQ(pbook::CountText(3008, 3012, 1), "1 contact could not be written to the Contacts folder.");
}
