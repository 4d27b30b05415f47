#pragma once
// The main window's working copy of the settings, loaded once when the window is created.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fields of the service state that the loader fills; the state itself belongs to the
// service client, which hands these in.
struct ServiceStateFields {
    std::string& currentServer;
    std::vector<std::string>& webServers;  // holds its initial empty slot before Load
    std::string& versionString;
};

// The eight choices of the preferences page.
struct PreferenceChoices {
    bool rememberPin = false;
    bool showBalance = true;
    bool showAvailableTime = true;
    bool showPopups = true;
    bool cyberSave = false;  // public-terminal account saving; taken only in administrator mode
    bool showAccountInfo = true;
    bool userLogging = false;
    bool showLinks = true;
};

// What the window must change after the preferences were applied; unset means unchanged.
struct PreferenceChanges {
    bool redrawBalance = false;
    std::optional<bool> showAccountInfoKey;
    std::optional<bool> showLinks;  // the partner banner, the help key and the function key
};

struct PhoneSettings {
    std::string country;
    std::string internationalPrefix;  // digits only
    std::string nationalPrefix;       // digits only
    std::string countryCode;
    std::string webServer;
    bool cyberCafe = false;
    bool cyberAdmin = false;
    bool cyberSave = false;
    bool ipDialing = false;
    bool dynamicRtp = true;
    int32_t rtpPort = 6801;
    bool displayTimer = true;
    bool displayBalance = true;
    bool displayAvTime = true;
    bool displayPopups = true;
    bool accountInfo = true;
    bool userLogging = false;
    bool serviceLinks = true;
    int32_t speakerDevice = 0;
    int32_t microphoneDevice = 0;
    std::string accountNumber;
    std::string pin;
    bool saveAccount = false;
    bool rememberPin = false;
    int32_t proxyMode = 1;
    std::string proxyAddress;
    std::string proxyUser;
    std::string proxyPassword;
    int32_t proxyHttpPort = 80;
    int32_t proxyHttpsPort = 80;

    // Fills the record and the service fields; true when the configuration wizard is requested.
    bool Load(const std::string& languageCode, ServiceStateFields service);
    // The country and the Telephony codes, as Load reads them (the prefixes digits only).
    void LoadDialingCodes();
    PreferenceChanges ApplyPreferences(const PreferenceChoices& page);
    void SaveRememberedPin() const;
};

// The client version written to Version\Serial and sent to the service, e.g. 4.60.EN.000.500.004.
std::string ComposeVersionString(const std::string& languageCode, int32_t package);
