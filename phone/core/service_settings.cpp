/*
 * Looks up the values shared with the service in the settings, with those compiled into the build
 * as fallback.
 */
#include "core/service_settings.h"

#include "core/settings_store.h"

namespace ServiceSettings {

namespace {

std::string Read(const char* entry, const char* buildValue)
{
    // Nothing is cached here: a changed setting counts from the next call.
    return SettingsStore::GetString(kSection, entry, buildValue);
}

}  // namespace

std::string TokenPassphrase() { return Read("Token Passphrase", PELMORA_TOKEN_PASSPHRASE); }
std::string SipDomain() { return Read("SIP Domain", PELMORA_SIP_DOMAIN); }
std::string ProfileAccount() { return Read("Profile Account", PELMORA_PROFILE_ACCOUNT); }
std::string ProfilePassword() { return Read("Profile Password", PELMORA_PROFILE_PASSWORD); }
std::string ProfileName() { return Read("Profile Name", PELMORA_PROFILE_NAME); }
std::string TunnelGateway() { return Read("Tunnel Gateway", PELMORA_TUNNEL_GATEWAY); }
std::string HomePage() { return Read("Home Page", PELMORA_HOME_PAGE); }

// Does not read the store; PhoneSettings::Load passes it as the default for Network\Web Server.
std::string DefaultWebServer() { return PELMORA_WEB_SERVER; }

}  // namespace ServiceSettings
