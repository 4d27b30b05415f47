// The phone book's registry options: language, colours, placement, carried-over values, help address.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "contacts/phone_book_settings.h"
#include "lang/language_pack.h"
#include "registry/registry.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "speeddial/product_keys.h"
#include "support/private_settings.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;

class PhoneBookSettingsTest : public ::testing::Test {
protected:
    // Opens the key and makes it if needed; values already stored there remain, so tests can call
    // this repeatedly.
    Key PhoneBookKey() { return *Key::Create(Hive::CurrentUser, product_keys::kPhoneBook); }
    PrivateSettings home;
};

// A code that is too long is refused, not shortened: the ten letters give the default "EN" and not
// their first nine.
TEST_F(PhoneBookSettingsTest, LanguageIsUpperCaseAndAtMostNineCharacters) {
    EXPECT_EQ(phone_book_settings::LanguageCode(), "EN");
    PhoneBookKey().SetString("Language", "de");
    EXPECT_EQ(phone_book_settings::LanguageCode(), "DE");
    PhoneBookKey().SetString("Language", "abcdefghij");
    EXPECT_EQ(phone_book_settings::LanguageCode(), "EN");
}

// The refused packs are tried first, while no pack is loaded, so the English text after each shows
// that nothing of a bad file was kept, not even its valid lines.
TEST_F(PhoneBookSettingsTest, LanguagePackReplacesStringsMenusAndDialogTexts) {
    std::filesystem::path lang = home.root() / "Lang";
    std::filesystem::create_directories(lang);
    // After the comment comes the header with the language code, then one key and text per line
    // with a tab between them. The doubled backslash puts the two characters \n into the file,
    // which the reader turns into a line break. "@0" stands for a pop-up by its position, a plain
    // number for a menu command.
    std::ofstream(lang / "PBookDE.txt") << "# test pack\nPELMORA-LANGUAGE 1 DE\n128\tTelefonbuch\n"
                                           "2101\tAlle belegt.\\n\\nVerwalten?\nmenu:128:@0\t&Datei\n"
                                           "menu:128:57665\t&Beenden\ndialog:135:caption\tKurzwahl\n"
                                           "dialog:139:1011\tNummer\n";
    std::ofstream(lang / "PBookFR.txt") << "PELMORA-LANGUAGE 1 FR\n128\tAnnuaire\nbad line\n";
    std::ofstream(lang / "PBookIT.txt") << "PELMORA-LANGUAGE 1 DE\n128\tTelefonbuch\n";
    std::ofstream(lang / "PBookNL.lng") << "128=Telefoonboek\n";

    struct Refused {
        const char* code;
        const char* why;
    } refused[] = {{"FR", "one malformed line refuses the whole pack"},
                   {"IT", "the header names another language"},
                   {"NL", "the old id=text form is no pack"},
                   {"XX", "no pack"},
                   {"/../../ELSEWHERE", "a stored code never leads the path out of the folder"},
                   {"DEU", "codes are two letters or digits"}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(pbook::LoadLanguagePack(home.root().string(), r.code)) << r.why;
        EXPECT_EQ(pbook::LoadString(128), "Phone Book") << r.why;
    }

    // The code is given in lower case and still finds PBookDE.txt.
    ASSERT_TRUE(pbook::LoadLanguagePack(home.root().string(), "de"));
    EXPECT_EQ(pbook::LoadString(128), "Telefonbuch");
    EXPECT_EQ(pbook::LoadString(2101), "Alle belegt.\n\nVerwalten?");
    EXPECT_EQ(pbook::LoadString(131), "<None>") << "texts the pack lacks stay English";
    EXPECT_EQ(pbook::PopupMenuText(128, 0, "&File"), "&Datei");
    EXPECT_EQ(pbook::MenuText(128, 57665, "E&xit"), "&Beenden");
    // Command 57665 occurs in both menus, so a key must include the menu's number; the pack
    // translates it for menu 128 only.
    EXPECT_EQ(pbook::MenuText(154, 57665, "E&xit"), "E&xit") << "menus are told apart";
    EXPECT_EQ(pbook::DialogCaption(135, "Speed Dial Management"), "Kurzwahl");
    EXPECT_EQ(pbook::DialogText(139, 1011, "Phone Number"), "Nummer");
    EXPECT_EQ(pbook::DialogText(139, 1012, "Contact / Comment"), "Contact / Comment");

    // A failed load also drops the pack loaded before it, and everything returns to English. This
    // leaves no German texts behind for later tests in the same process.
    EXPECT_FALSE(pbook::LoadLanguagePack(home.root().string(), "XX"));
    EXPECT_EQ(pbook::LoadString(128), "Phone Book");
    EXPECT_EQ(pbook::MenuText(128, 57665, "E&xit"), "E&xit");
}

// The shipped pack is valid and names only strings, menu items and pop-ups that exist.
TEST(PhoneBookLanguagePacks, ShippedPacksNameRealResources) {
    size_t packs = 0;
    for (const auto& file : std::filesystem::directory_iterator(PHONEBOOK_LANGUAGE_PACKS)) {
        ++packs;
        const std::string name = file.path().filename().string();
        ASSERT_TRUE(name.starts_with("PBook") && name.ends_with(".txt")) << name;
        std::optional<platform::lang::Pack> pack = platform::lang::Read(file.path());
        ASSERT_TRUE(pack) << name;
        // The code in the header and the one in the file name must agree, as a pack that names
        // another language is refused on loading.
        EXPECT_EQ("PBook" + pack->code + ".txt", name);
        for (const auto& [id, text] : pack->strings) EXPECT_FALSE(pbook::LoadString(id).empty()) << name << " " << id;

        // Collects the keys the real menus can ask for, built by the same functions that name them
        // for a pack.
        std::set<std::string> menuKeys;
        for (int menu : {pbook::kMainMenu, pbook::kTreeContextMenu, pbook::kNumberPopupMenu}) {
            int position = 0;
            for (const pbook::Popup& popup : pbook::MenuResource(menu)) {
                // Pop-ups are keyed by their place in the menu, so reordering them in the resource
                // changes what a pack's "@" keys refer to.
                menuKeys.insert(platform::lang::PopupKey(uint32_t(menu), position++));
                for (const pbook::MenuItem& item : popup.items)
                    if (item.command) menuKeys.insert(platform::lang::MenuKey(uint32_t(menu), uint32_t(item.command)));
            }
        }
        for (const auto& [key, text] : pack->texts) {
            EXPECT_TRUE(!key.starts_with("menu:") || menuKeys.contains(key)) << name << " " << key;
        }
        // The loop above has let through only menu keys that exist, so equal counts mean that none
        // is left untranslated.
        EXPECT_EQ(std::count_if(pack->texts.begin(), pack->texts.end(), [](auto& t) { return t.first.starts_with("menu:"); }),
                  std::ptrdiff_t(menuKeys.size()))
            << name << " translates every menu text";
    }
    // With an empty folder the loop would check nothing and the test would pass, hence the count.
    EXPECT_GE(packs, 1u);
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
    // The low byte of 0x100 is 0, which turns off an option that is on by default; that of 0x201
    // is 1, which turns on one that is off.
    key.SetDword("S0", 0x100);  // only the lowest byte counts
    key.SetDword("S1", 0x201);
    key.SetDword("Contacts", 7);
    key.SetDword("X", 10);
    key.SetDword("Y", 20);
    // A placement needs all four values, so these three without CY must give none, not one with a
    // made-up height.
    key.SetDword("CX", 30);
    PhoneBookOptions read = phone_book_settings::Load();
    EXPECT_FALSE(read.lastNameFirst);
    EXPECT_TRUE(read.byCompany);
    EXPECT_EQ(read.contactsFlag, 1u) << "forced to 1 without File";
    EXPECT_FALSE(read.placement) << "CY is missing";
    key.SetString("File", "x.wab");
    EXPECT_EQ(phone_book_settings::Load().contactsFlag, 7u);

    // No colour has been stored at this point, so these are the defaults.
    PhoneBookColours colours = phone_book_settings::ReadColours();
    EXPECT_EQ(colours.background, 13149440u);
    EXPECT_EQ(colours.highlight, 16766378u);
}

// A window past the far edge is moved back by its own size: x becomes 1280 - 200 = 1080 and y
// becomes 1024 - 300 = 724. A window that ends exactly at the edge stays, and negative positions
// become 0.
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

// The serial takes the place of the language in the query: with one stored, "ver" is sent and
// "lang" is left out.
TEST_F(PhoneBookSettingsTest, OnlineHelpAddressCarriesTheSerialOrTheLanguage) {
    EXPECT_EQ(phone_book_settings::OnlineHelpAddress("help.example", "EN"),
              "http://help.example/Phone.asp?task=OH&lang=EN");
    // Asking for the address is enough to create the key, even though no serial has been stored
    // yet.
    EXPECT_TRUE(platform::reg::KeyExists(Hive::CurrentUser, "SOFTWARE\\Zephlin\\Zephlin\\Version"));
    Key::Create(Hive::CurrentUser, "SOFTWARE\\Zephlin\\Zephlin\\Version")->SetString("Serial", "4.60.1");
    EXPECT_EQ(phone_book_settings::OnlineHelpAddress("help.example", "EN"),
              "http://help.example/Phone.asp?task=OH&ver=4.60.1");
    // This value replaces one part of the path to the Version key, so the serial stored just
    // before no longer applies.
    PhoneBookKey().SetString("Hive", "Other");
    // The serial goes into a query string, so & and = must be escaped as %26 and %3D, or they
    // would split it into further parameters.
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
    // The registry holds an unsigned 32-bit value, so -3 is stored as 4294967293 and needs the
    // cast to read as negative again. Windows on a screen to the left of the main one have such
    // positions.
    EXPECT_EQ(int32_t(*key.GetDword("X")), -3);
    EXPECT_EQ(key.GetDword("CY"), 400u);
    // Only byCompany was set above; this 1 comes from the default of lastNameFirst.
    EXPECT_EQ(key.GetDword("S0"), 1u);
    EXPECT_EQ(key.GetDword("S1"), 1u);
    EXPECT_FALSE(key.GetString("File")) << "File is written only when it was read";
}

}  // namespace

// CountText takes the plural text's id first and the singular's second. Only a count of exactly 1
// picks the singular, so 0 reads "0 contacts".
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
