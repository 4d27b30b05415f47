#pragma once
// Points the phone whose settings $XDG_CONFIG_HOME names at the local service.
#include <string>

namespace up {

struct PhoneServiceSettings {
    std::string webServer;        // "host:port" of the plain HTTP listener
    std::string otherWebServer;   // "host:port" of the HTTPS listener, the phone's SvrAddr0
    std::string tokenPassphrase;
    std::string sipDomain;
    std::string profileAccount;
    std::string profilePassword;
    std::string profileName;
};

// Writes Network\Web Server, SvrAddr0 (as the service's discovery answer would) and the Service
// entries, and forgets the servers of an earlier run (their ports are gone). False, with the reason in *error, when the settings cannot
// be written.
bool PointPhoneAt(const PhoneServiceSettings& settings, std::string* error);

}  // namespace up
