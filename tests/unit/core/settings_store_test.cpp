/*
 * Checks the typed reads, the writes and the protected values of SettingsStore against a private
 * registry. Where the stored type or exact text matters, the fixture's Section and Raw write and
 * read the registry directly, so a mistake made alike in a SettingsStore write and read cannot
 * hide. The protected values also depend on a key folder, which one test takes away and puts back.
 */
#include "core/settings_store.h"

#include <cstdlib>
#include <string>

#include "legacy_pin_form.h"
#include "protect/protect.h"
#include "temp_settings.h"

namespace {

class SettingsStoreTest : public TempSettingsTest {};

TEST_F(SettingsStoreTest, MissingOrWrongTypeGivesTheDefault)
{
    EXPECT_EQ(SettingsStore::GetInt("Settings", "DisplayBalance", 7), 7);
    EXPECT_EQ(SettingsStore::GetString("Version", "Serial", "x"), "x");

    Section("Settings").SetString("DisplayBalance", "0");
    Section("Version").SetDword("Serial", 3);
    // Four bytes that would make a valid number, but the type decides and not the size, so the
    // default is returned.
    Section("Audio").SetBinary("Mic Volume", {1, 0, 0, 0});
    EXPECT_EQ(SettingsStore::GetInt("Settings", "DisplayBalance", 7), 7);
    EXPECT_EQ(SettingsStore::GetString("Version", "Serial", "x"), "x");
    EXPECT_EQ(SettingsStore::GetInt("Audio", "Mic Volume", 32767), 32767);
}

TEST_F(SettingsStoreTest, WritesCreateNestedSectionsAndReadBackCaseInsensitively)
{
    SettingsStore::WriteInt("Network\\Proxy", "HTTP", -5);
    SettingsStore::WriteString("Telephony\\Default", "Country Code", "44 ");
    EXPECT_EQ(SettingsStore::GetInt("network\\PROXY", "http", 0), -5);
    EXPECT_EQ(SettingsStore::GetString("TELEPHONY\\default", "country code", ""), "44 ");
    ASSERT_TRUE(Raw("Network\\Proxy", "HTTP"));
    EXPECT_EQ(Raw("Network\\Proxy", "HTTP")->type, platform::reg::ValueType::Dword);
    // Numbers are stored as unsigned 32-bit values, so -5 becomes 2^32 - 5, which is 0xFFFFFFFB,
    // and reading turns it back.
    EXPECT_EQ(Raw("Network\\Proxy", "HTTP")->dword, 0xFFFFFFFBu);
}

TEST_F(SettingsStoreTest, ProtectedValuesRoundTripAndNeverStoreTheClearText)
{
    SettingsStore::WriteProtected("Account", "Number", "4711");
    SettingsStore::WriteProtected("Network\\Proxy", "Password", "s3cret");
    auto stored = Raw("Account", "Number");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text.find("4711"), std::string::npos);
    EXPECT_TRUE(platform::protect::IsProtectedForm(stored->text));
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "4711");
    EXPECT_EQ(SettingsStore::ReadProtected("Network\\Proxy", "Password"), "s3cret");

    SettingsStore::WriteProtected("Account", "Number", "");
    // An empty secret is stored as empty text and not in protected form, so an empty entry can be
    // told from a kept secret without a key.
    EXPECT_EQ(Raw("Account", "Number")->text, "");
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "");
}

TEST_F(SettingsStoreTest, ASecretThatCannotBeProtectedLeavesNoEarlierOne)
{
    SettingsStore::WriteProtected("Account", "Number", "4711");
    // Copied into a string, because the pointer from getenv may no longer hold once the variable
    // is changed.
    const std::string keys = getenv("XDG_DATA_HOME");
    home().Set("XDG_DATA_HOME", "/dev/null/keys");  // no key can be made there
    SettingsStore::WriteProtected("Account", "Number", "9999");
    // The key folder must be back before the read. Without the key, 4711 could not be read even if
    // it were still stored, and the test would prove nothing.
    home().Set("XDG_DATA_HOME", keys);
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "");
}

TEST_F(SettingsStoreTest, EarlierStoredFormsAreStillRead)
{
    Section("Account").SetString("Number", LegacyPinForm("1234"));
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "1234");

    Section("Network\\Proxy").SetString("Password", "clear text");
    // A proxy password in no known form is taken as clear text. An account number gets no such
    // leniency: the next test expects a plain "1234" to read as empty.
    EXPECT_EQ(SettingsStore::ReadProtected("Network\\Proxy", "Password"), "clear text");
}

TEST_F(SettingsStoreTest, UnreadableSecretsReadEmpty)
{
    // In turn: no prefix, an odd number of digits, digits that are not hex, and a prefix with
    // nothing behind it.
    const char* cases[] = {"1234", "0x1", "0xZZ", "0x"};
    for (const char* stored : cases) {
        Section("Account").SetString("Number", stored);
        EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "") << stored;
    }
    SettingsStore::WriteProtected("Account", "Number", "4711");
    std::string damaged = Raw("Account", "Number")->text;
    // Flips one bit of one character and keeps the length, so only a check of the content can
    // notice the damage.
    damaged[damaged.size() - 3] ^= 1;
    Section("Account").SetString("Number", damaged);
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "");

    Section("Account").SetDword("Number", 1234);
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "");
    EXPECT_EQ(SettingsStore::ReadProtected("Missing", "Number"), "");
}

}  // namespace
