/*
 * Runs PhoneSettings against the private settings of its fixture. A test stores values first,
 * because Load reads them when it is called, and then checks three things: the fields, the strings
 * and server list that Load fills, and what Load wrote back. The later tests change fields or hand
 * a set of choices to ApplyPreferences, then read the store to see what it and SaveRememberedPin
 * left there. Most values go in and out through SettingsStore, while the port-manager values need
 * the registry itself.
 */
#include "core/phone_settings.h"

#include <string>
#include <vector>

#include "core/service_settings.h"
#include "core/settings_store.h"
#include "legacy_pin_form.h"
#include "protect/protect.h"
#include "temp_settings.h"

namespace {

// The three members beside settings are the targets that Load fills. GoogleTest makes a new
// fixture object for each test, so no loaded field carries over from one test to the next.
class PhoneSettingsTest : public TempSettingsTest {
protected:
    bool Load(const std::string& language = "EN")
    {
        // Set afresh at each call, so a test that loads several times does not pile up servers.
        // The lists expected below therefore begin with this empty entry.
        webServers = {""};  // the slot the main window makes at construction
        return settings.Load(language, {currentServer, webServers, versionString});
    }
    PhoneSettings settings;
    std::string currentServer;
    std::vector<std::string> webServers;
    std::string versionString;
};

TEST_F(PhoneSettingsTest, EmptyRegistryGivesTheDefaults)
{
    // Load answers whether the install wizard is to run, as the cases in the next test show. With
    // nothing stored it answers false and leaves the flag out of the store, rather than writing a
    // 0.
    EXPECT_FALSE(Load());
    EXPECT_FALSE(HasValue("Configuration", "Install Wizard"));
    // The same text must reach the store and the caller's string. With no package stored, the
    // field after the language is 000.
    EXPECT_EQ(SettingsStore::GetString("Version", "Serial", ""), "4.60.EN.000.500.004");
    EXPECT_EQ(versionString, "4.60.EN.000.500.004");
    EXPECT_EQ(settings.webServer, ServiceSettings::DefaultWebServer());
    EXPECT_EQ(currentServer, settings.webServer);
    // The first empty entry is the fixture's slot; the second is the empty entry that closes the
    // list, present even when no server is stored.
    EXPECT_EQ(webServers, (std::vector<std::string>{"", ""}));

    EXPECT_EQ(settings.proxyMode, 1);
    EXPECT_EQ(settings.proxyHttpPort, 80);
    EXPECT_EQ(settings.proxyHttpsPort, 80);
    EXPECT_EQ(settings.proxyPassword, "");
    EXPECT_TRUE(settings.dynamicRtp);
    EXPECT_EQ(settings.rtpPort, 6801);
    EXPECT_TRUE(settings.displayBalance);
    EXPECT_TRUE(settings.displayAvTime);
    EXPECT_TRUE(settings.displayPopups);
    EXPECT_TRUE(settings.accountInfo);
    EXPECT_TRUE(settings.serviceLinks);
    EXPECT_FALSE(settings.userLogging);
    EXPECT_TRUE(settings.displayTimer);
    // One check for four flags: it fails if one of them is set, but does not tell which.
    EXPECT_FALSE(settings.cyberCafe || settings.cyberAdmin || settings.cyberSave || settings.ipDialing);

    // The port-manager key is made, but nothing is written into it.
    auto portManager = platform::reg::Key::Open(platform::reg::Hive::CurrentUser,
                                                "Software\\Zephlin\\VOIP\\Port Manager");
    // An ASSERT, as the next line dereferences the key and must not run without it.
    ASSERT_TRUE(portManager);
    EXPECT_TRUE(portManager->Values().empty());
}

TEST_F(PhoneSettingsTest, EarlierVersionsSkipTheWizard)
{
    // Each serial is paired with the answer expected from Load. The number before the second dot
    // decides: 4.59 is below 4.60, so the wizard is skipped, while 4.60 and 4.61 keep it. A number
    // of 0, stored as such or left by a serial that cannot be read, keeps it too.
    struct Case { const char* serial; bool wizard; } cases[] = {
        {"3.10.EN.000.500.004", false},
        {"0.00.000.000", true},
        {"4.60.EN.000.500.004", true},
        {"4.59.EN.000.500.004", false},
        {"4.6", true},  // no second ".": 0
        {"4.61.EN.000.500.004", true},
    };
    for (const Case& c : cases) {
        // Both values are written anew for each case, since Load replaces the serial with the
        // current one and can turn the flag to 0.
        SettingsStore::WriteString("Version", "Serial", c.serial);
        SettingsStore::WriteInt("Configuration", "Install Wizard", 1);
        EXPECT_EQ(Load(), c.wizard) << c.serial;
        // The default of -1 tells a missing flag from a stored 0. A skipped wizard must also be
        // stored as skipped, or it would come back at the next start.
        EXPECT_EQ(SettingsStore::GetInt("Configuration", "Install Wizard", -1), c.wizard ? 1 : 0) << c.serial;
    }
}

TEST_F(PhoneSettingsTest, PrefixesKeepDigitsOnlyAndTheCountryCodeAsStored)
{
    // The plus sign and the blank are dropped, leaving "00". The country code two lines below
    // keeps its trailing blank, so code that compares or joins it has to expect one.
    SettingsStore::WriteString("Telephony", "International Code", "+00 ");
    SettingsStore::WriteString("Telephony", "National Code", "(0)");
    SettingsStore::WriteString("Telephony", "Country Code", "44 ");
    SettingsStore::WriteString("User Info", "Country", "United Kingdom");
    Load();
    EXPECT_EQ(settings.internationalPrefix, "00");
    EXPECT_EQ(settings.nationalPrefix, "0");
    EXPECT_EQ(settings.countryCode, "44 ");
    EXPECT_EQ(settings.country, "United Kingdom");
}

TEST_F(PhoneSettingsTest, ServerListEndsAtTheFirstEmptyEntry)
{
    SettingsStore::WriteString("Network", "Web Server", "web.test.example");
    SettingsStore::WriteString("Network", "SvrAddr0", "a.example");
    SettingsStore::WriteString("Network", "SvrAddr1", "b.example");
    // SvrAddr2 is missing. Entries are read by number from 0 up to the first gap, so this one is
    // not reached.
    SettingsStore::WriteString("Network", "SvrAddr3", "after.gap.example");
    Load();
    // The fixture's slot, the two servers before the gap, and the closing empty entry. The chosen
    // server goes to currentServer and is not added to the list.
    EXPECT_EQ(webServers, (std::vector<std::string>{"", "a.example", "b.example", ""}));
    EXPECT_EQ(currentServer, "web.test.example");
}

TEST_F(PhoneSettingsTest, SerialCarriesLanguageAndPackage)
{
    // The package is padded to three digits, so 7 becomes 007 in the serial.
    SettingsStore::WriteInt("Configuration", "Package", 7);
    Load("DE");
    EXPECT_EQ(versionString, "4.60.DE.007.500.004");
    EXPECT_EQ(SettingsStore::GetString("Version", "Serial", ""), "4.60.DE.007.500.004");
}

TEST_F(PhoneSettingsTest, StoredValuesAreLoaded)
{
    SettingsStore::WriteInt("Network\\Proxy", "Status", 2);
    SettingsStore::WriteString("Network\\Proxy", "Address", "proxy.example");
    SettingsStore::WriteString("Network\\Proxy", "Username", "joe");
    // Stored in protected form, so the clear "pw" expected below shows that Load undoes the
    // protection.
    SettingsStore::WriteProtected("Network\\Proxy", "Password", "pw");
    SettingsStore::WriteInt("Network\\Proxy", "HTTPS", 8443);
    SettingsStore::WriteInt("Settings", "DisplayBalance", 0);
    // The entry is called Incoming, but the field it fills is ipDialing.
    SettingsStore::WriteInt("Configuration", "Incoming", 1);
    // This key lies beside the application's own settings, not below them, so it is made and
    // filled through the registry directly.
    auto portManager = platform::reg::Key::Create(platform::reg::Hive::CurrentUser,
                                                  "Software\\Zephlin\\VOIP\\Port Manager");
    portManager->SetDword("DynamicRTP", 0);
    portManager->SetDword("RTP Port", 7000);
    Load();
    EXPECT_EQ(settings.proxyMode, 2);
    EXPECT_EQ(settings.proxyAddress, "proxy.example");
    EXPECT_EQ(settings.proxyUser, "joe");
    EXPECT_EQ(settings.proxyPassword, "pw");
    EXPECT_EQ(settings.proxyHttpsPort, 8443);
    EXPECT_FALSE(settings.displayBalance);
    EXPECT_TRUE(settings.ipDialing);
    EXPECT_FALSE(settings.dynamicRtp);
    EXPECT_EQ(settings.rtpPort, 7000);
}

TEST_F(PhoneSettingsTest, OnlyTheLinksChoiceChanged)
{
    Load();
    PreferenceChoices page;  // the loaded values, links switched off
    page.showLinks = false;
    // The answer holds a value only for what differs from the loaded settings, so the caller
    // redraws no more than it must. Only showLinks was changed here, so the other two parts stay
    // unset.
    PreferenceChanges changes = settings.ApplyPreferences(page);
    EXPECT_FALSE(changes.redrawBalance);
    EXPECT_FALSE(changes.showAccountInfoKey.has_value());
    ASSERT_TRUE(changes.showLinks.has_value());
    EXPECT_FALSE(*changes.showLinks);

    // All six entries are stored, including the five that did not change.
    for (const char* entry : {"DisplayBalance", "DisplayAvTime", "DisplayPopups", "AccountInfo", "UserLogging", "PelmoraLinks"})
        EXPECT_TRUE(HasValue("Settings", entry)) << entry;
    EXPECT_EQ(SettingsStore::GetInt("Settings", "PelmoraLinks", -1), 0);
    EXPECT_EQ(SettingsStore::GetInt("Settings", "DisplayBalance", -1), 1);
    EXPECT_EQ(SettingsStore::GetInt("Account", "PFlag", -1), 0);
    // The cyber choice is left out of the store for an ordinary user; the administrator test below
    // shows the case that writes it.
    EXPECT_FALSE(HasValue("Account", "CyberSave"));

    page.showLinks = true;
    page.showBalance = false;
    page.showAccountInfo = false;
    // This call is compared with the result of the first one, not with the values from Load. Links
    // going from off to on count as a change only because the first call updated the settings.
    changes = settings.ApplyPreferences(page);
    EXPECT_TRUE(changes.redrawBalance);
    EXPECT_EQ(changes.showAccountInfoKey, std::optional<bool>(false));
    EXPECT_EQ(changes.showLinks, std::optional<bool>(true));
}

TEST_F(PhoneSettingsTest, AdministratorAlwaysStoresAccountAndPin)
{
    // Must be stored before Load, which is where the administrator flag is picked up.
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    Load();
    settings.accountNumber = "123456789012";
    settings.pin = "1234";
    PreferenceChoices page;
    page.rememberPin = false;
    page.cyberSave = true;
    settings.ApplyPreferences(page);
    // PFlag keeps the choice from the page, which is 0, yet the PIN is stored and rememberPin is
    // true afterwards. For an administrator, then, PFlag alone does not tell whether a PIN is
    // stored.
    EXPECT_EQ(SettingsStore::GetInt("Account", "PFlag", -1), 0);
    EXPECT_EQ(SettingsStore::GetInt("Account", "CyberSave", -1), 1);
    EXPECT_EQ(SettingsStore::GetString("Account", "Account", ""), "123456789012");
    EXPECT_TRUE(settings.rememberPin);
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "1234");
}

TEST_F(PhoneSettingsTest, RememberedPinIsWrittenProtectedOrEmpty)
{
    // No Load is needed, as SaveRememberedPin works from the two fields set here.
    settings.pin = "9876";
    settings.rememberPin = true;
    settings.SaveRememberedPin();
    EXPECT_TRUE(platform::protect::IsProtectedForm(SettingsStore::GetString("Account", "Number", "")));
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "9876");

    settings.rememberPin = false;
    settings.SaveRememberedPin();
    // Forgetting a PIN overwrites the entry with empty text and does not delete it. The default
    // "x" on the next line proves that the empty text was read from the store. The pin field still
    // holds 9876, so rememberPin alone decides.
    EXPECT_TRUE(HasValue("Account", "Number"));
    EXPECT_EQ(SettingsStore::GetString("Account", "Number", "x"), "");
}

TEST_F(PhoneSettingsTest, LegacyPinIsRewrittenProtected)
{
    // The old form is "0x" and eight hex digits for these four characters, keyed with the volume
    // serial of the machine that runs the test.
    SettingsStore::WriteString("Account", "Number", LegacyPinForm("2468"));
    settings.pin = SettingsStore::ReadProtected("Account", "Number");
    EXPECT_EQ(settings.pin, "2468");
    settings.rememberPin = true;
    settings.SaveRememberedPin();
    std::string stored = SettingsStore::GetString("Account", "Number", "");
    EXPECT_TRUE(platform::protect::IsProtectedForm(stored));
    // Reading alone does not convert the old form; saving does. The last check makes sure the PIN
    // survives the change of form.
    EXPECT_NE(stored, LegacyPinForm("2468"));
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "2468");
}

}  // namespace
