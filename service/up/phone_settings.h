#pragma once
// Points the phone whose settings $XDG_CONFIG_HOME names at the local service.
#include <string>

namespace up {

struct PhoneServiceSettings {
    std::string webServer;        // "host:port" of the plain HTTP listener
    std::string tokenPassphrase;
    std::string sipDomain;
    std::string profileAccount;
    std::string profilePassword;
    std::string profileName;
};

// Writes Network\Web Server and the Service entries, and forgets the server the phone last
// reached (an earlier run's port). False, with the reason in *error, when the settings cannot
// be written.
bool PointPhoneAt(const PhoneServiceSettings& settings, std::string* error);

}  // namespace up
