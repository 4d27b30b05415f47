/*
 * Moves settings between the store and the PhoneSettings record. Load reads the stored values,
 * fills the service client's fields through references and rewrites the stored version.
 * ApplyPreferences takes over a page of choices, writes them back and reports what the window has
 * to change. Load does not set accountNumber or pin, so they have to be filled elsewhere before
 * ApplyPreferences or SaveRememberedPin writes them out.
 */
#include "core/phone_settings.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "core/digits.h"
#include "core/service_settings.h"
#include "core/settings_store.h"
#include "registry/registry.h"

namespace {

constexpr const char* kPortManagerKey = "Software\\Zephlin\\VOIP\\Port Manager";
constexpr float kClientVersion = 4.6f;

// The number before the serial's second ".", read as the C library's atof would (but without
// the user's locale, which may use a decimal comma); 0 when there is no second ".".
float SerialVersion(const std::string& serial)
{
    size_t first = serial.find('.');
    if (first == std::string::npos)
        return 0;
    // In "4.60.EN.000.500.004" the dots at 1 and 4 leave "4.60" to be read.
    size_t second = serial.find('.', first + 1);
    if (second == std::string::npos)
        return 0;
    size_t begin = 0;
    // atof skips leading white space and accepts a plus sign; std::from_chars does neither, so
    // both are passed over by hand.
    while (begin < second && std::isspace(static_cast<unsigned char>(serial[begin])))
        ++begin;
    if (begin < second && serial[begin] == '+')
        ++begin;
    double value = 0;
    // Text that is not a number leaves value at 0, which Load treats like a missing version.
    std::from_chars(serial.data() + begin, serial.data() + second, value);
    return static_cast<float>(value);
}

}  // namespace

std::string ComposeVersionString(const std::string& languageCode, int32_t package)
{
    // "%01.2f.%s.%03d.%s" with the version widened to double, written without the locale's
    // decimal sign.
    char version[32];
    // std::to_chars adds no terminating null, so the end it returns bounds the text below. The
    // widened float lies just under 4.6 and rounds to "4.60".
    auto end = std::to_chars(version, version + sizeof version, static_cast<double>(kClientVersion),
                             std::chars_format::fixed, 2).ptr;
    char packageText[16];
    // Pads to at least three digits: 7 becomes "007" and 1234 stays whole. The longest int32_t
    // takes 11 characters, so the buffer suffices.
    std::snprintf(packageText, sizeof packageText, "%03d", package);
    return std::string(version, end) + "." + languageCode + "." + packageText + ".500.004";
}

bool PhoneSettings::Load(const std::string& languageCode, ServiceStateFields service)
{
    // Read before the new serial is stored further down, or an upgrade would no longer be noticed.
    // A stored "4.50" part is below 4.6 and clears the wizard request; the default serial gives 0
    // and leaves the request as it is.
    float installed = SerialVersion(SettingsStore::GetString("Version", "Serial", "0.00.000.000"));
    // An installation coming from a version before this one does not run the wizard again.
    if (installed < kClientVersion && installed != 0)
        SettingsStore::WriteInt("Configuration", "Install Wizard", 0);

    LoadDialingCodes();

    webServer = SettingsStore::GetString("Network", "Web Server", ServiceSettings::DefaultWebServer());
    service.currentServer = webServer;

    // The list ends with the first empty entry, which is kept as its final slot.
    for (int n = 0;; ++n) {
        // The numbering must have no gaps, as entries behind the first empty one are not read.
        // With SvrAddr0 and SvrAddr1 filled and SvrAddr2 empty, three slots are appended to what
        // the list already held.
        service.webServers.push_back(SettingsStore::GetString("Network", "SvrAddr" + std::to_string(n), ""));
        if (service.webServers.back().empty())
            break;
    }

    service.versionString = ComposeVersionString(languageCode, SettingsStore::GetInt("Configuration", "Package", 0));
    SettingsStore::WriteString("Version", "Serial", service.versionString);

    ipDialing = SettingsStore::GetInt("Configuration", "Incoming", 0) != 0;
    cyberCafe = SettingsStore::GetInt("Configuration", "CyberCafe", 0) != 0;
    cyberAdmin = SettingsStore::GetInt("Configuration", "CyberAdmin", 0) != 0;
    cyberSave = SettingsStore::GetInt("Account", "CyberSave", 0) != 0;
    displayTimer = SettingsStore::GetInt("Configuration", "DisplayTimer", 1) != 0;
    displayBalance = SettingsStore::GetInt("Settings", "DisplayBalance", 1) != 0;
    displayAvTime = SettingsStore::GetInt("Settings", "DisplayAvTime", 1) != 0;
    displayPopups = SettingsStore::GetInt("Settings", "DisplayPopups", 1) != 0;
    accountInfo = SettingsStore::GetInt("Settings", "AccountInfo", 1) != 0;
    userLogging = SettingsStore::GetInt("Settings", "UserLogging", 0) != 0;
    serviceLinks = SettingsStore::GetInt("Settings", "PelmoraLinks", 1) != 0;

    proxyMode = SettingsStore::GetInt("Network\\Proxy", "Status", 1);
    proxyAddress = SettingsStore::GetString("Network\\Proxy", "Address", "");
    proxyUser = SettingsStore::GetString("Network\\Proxy", "Username", "");
    proxyPassword = SettingsStore::ReadProtected("Network\\Proxy", "Password");
    proxyHttpPort = SettingsStore::GetInt("Network\\Proxy", "HTTP", 80);
    proxyHttpsPort = SettingsStore::GetInt("Network\\Proxy", "HTTPS", 80);

    dynamicRtp = true;
    rtpPort = 6801;
    // This key lies outside the application key, so SettingsStore does not reach it. The values
    // set above stand when the key cannot be had, and value_or supplies the same ones for a
    // missing entry.
    if (auto portManager = platform::reg::Key::Create(platform::reg::Hive::CurrentUser, kPortManagerKey)) {
        dynamicRtp = portManager->GetDword("DynamicRTP").value_or(1) != 0;
        rtpPort = static_cast<int32_t>(portManager->GetDword("RTP Port").value_or(6801));
    }

    // Read after the upgrade check, so that the 0 written there counts.
    return SettingsStore::GetInt("Configuration", "Install Wizard", 0) != 0;
}

void PhoneSettings::LoadDialingCodes()
{
    country = SettingsStore::GetString("User Info", "Country", "");
    // Only the two prefixes are reduced to digits; country and countryCode keep the stored text,
    // whatever it contains.
    internationalPrefix = KeepDigits(SettingsStore::GetString("Telephony", "International Code", ""));
    nationalPrefix = KeepDigits(SettingsStore::GetString("Telephony", "National Code", ""));
    countryCode = SettingsStore::GetString("Telephony", "Country Code", "");
}

PreferenceChanges PhoneSettings::ApplyPreferences(const PreferenceChoices& page)
{
    PreferenceChanges changes;
    rememberPin = page.rememberPin;
    // Compared before the assignment, because the old value is needed to detect a change.
    if (page.showBalance != displayBalance) {
        displayBalance = page.showBalance;
        changes.redrawBalance = true;
    }
    displayAvTime = page.showAvailableTime;
    displayPopups = page.showPopups;
    // An unset result means no change: going from shown to hidden reports false, staying hidden
    // reports nothing.
    if (page.showAccountInfo != accountInfo) {
        accountInfo = page.showAccountInfo;
        changes.showAccountInfoKey = accountInfo;
    }
    if (page.showLinks != serviceLinks) {
        serviceLinks = page.showLinks;
        changes.showLinks = serviceLinks;
    }
    userLogging = page.userLogging;

    SettingsStore::WriteInt("Account", "PFlag", rememberPin);
    SettingsStore::WriteInt("Settings", "DisplayBalance", displayBalance);
    SettingsStore::WriteInt("Settings", "DisplayAvTime", displayAvTime);
    SettingsStore::WriteInt("Settings", "DisplayPopups", displayPopups);
    SettingsStore::WriteInt("Settings", "AccountInfo", accountInfo);
    SettingsStore::WriteInt("Settings", "UserLogging", userLogging);
    SettingsStore::WriteInt("Settings", "PelmoraLinks", serviceLinks);

    // The administrator of a public terminal always stores the account and PIN in use.
    if (cyberAdmin) {
        cyberSave = page.cyberSave;
        SettingsStore::WriteInt("Account", "CyberSave", cyberSave);
        SettingsStore::WriteString("Account", "Account", accountNumber);
        // Has to precede SaveRememberedPin, which stores the PIN only while this flag is set.
        rememberPin = true;
    }
    SaveRememberedPin();
    return changes;
}

void PhoneSettings::SaveRememberedPin() const
{
    // With rememberPin off an empty secret is written, so a PIN stored earlier is replaced.
    SettingsStore::WriteProtected("Account", "Number", rememberPin ? pin : std::string());
}
