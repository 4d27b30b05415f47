/*
 * Writes the phone's server and profile entries under its registry key, then removes what an
 * earlier run left there. The removals come last, so a failed write returns before them and leaves
 * the old SvrAddr1 and Last Connect in place.
 */
#include "phone_settings.h"

#include "registry/registry.h"

namespace up {

namespace {

constexpr const char* kApplicationKey = "Software\\Zephlin\\Pelmora";

}  // namespace

bool PointPhoneAt(const PhoneServiceSettings& settings, std::string* error)
{
    using platform::reg::Hive;
    using platform::reg::Key;
    const std::string application = kApplicationKey;
    auto network = Key::Create(Hive::CurrentUser, application + "\\Network");
    auto service = Key::Create(Hive::CurrentUser, application + "\\Service");
    // The && chain stops at the first failure: entries before it stay written, those after it are
    // not attempted, and neither key is used when creating either one failed.
    const bool written = network && service && network->SetString("Web Server", settings.webServer) &&
                         network->SetString("SvrAddr0", settings.otherWebServer) &&
                         service->SetString("Token Passphrase", settings.tokenPassphrase) &&
                         service->SetString("SIP Domain", settings.sipDomain) &&
                         service->SetString("Profile Account", settings.profileAccount) &&
                         service->SetString("Profile Password", settings.profilePassword) &&
                         service->SetString("Profile Name", settings.profileName);
    if (!written) {
        if (error) *error = "cannot write the phone's settings in " + platform::reg::SettingsFolder();
        return false;
    }
    // The phone tries the server it last reached first, and its list of servers ends at the
    // first missing SvrAddr value.
    network->DeleteValue("SvrAddr1");
    platform::reg::DeleteKeyTree(Hive::CurrentUser, application + "\\Network\\Last Connect");
    return true;
}

}  // namespace up
