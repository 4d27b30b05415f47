#pragma once
// Values the phone shares with its calling service, kept as settings in section "Service" of the
// application key so that no secret or host is fixed in the program. Each read falls back to the
// build's value (CMake cache variables PELMORA_*, names under the reserved .example domain).
#include <string>

namespace ServiceSettings {

inline constexpr const char* kSection = "Service";

std::string TokenPassphrase();   // "Token Passphrase": 8 characters shared with the service
std::string SipDomain();         // "SIP Domain": also the realm of the provisioning profile
std::string ProfileAccount();    // "Profile Account"
std::string ProfilePassword();   // "Profile Password"
std::string ProfileName();       // "Profile Name"
std::string TunnelGateway();     // "Tunnel Gateway"
std::string HomePage();          // "Home Page"

std::string DefaultWebServer();  // default of Network\Web Server

}  // namespace ServiceSettings
