/*
 * Checks the account with the web server and takes over what the answer permits. VersionSession
 * requires the status and key tags before it accepts anything; the switches and the notice address
 * are optional.
 */
#include "service/version_session.h"

#include "service/service_host.h"
#include "service/service_request.h"
#include "service/service_state.h"
#include "service/session_settings.h"

namespace {

bool IsPlainAddressText(const std::string& url)
{
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F) return false;
    return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::string NoticeAddress(const std::string& body)
{
    const size_t start = body.find("http");
    if (start == std::string::npos) return {};
    const size_t end = body.find(']', start);
    if (end == std::string::npos) return {};
    std::string url = body.substr(start, end - start);
    return IsPlainAddressText(url) ? url : std::string();
}

bool VersionSession(ServiceState& state, const ServiceHost& host, const SessionSettings& settings,
                    const std::string& server, bool secure, uint32_t& statusOut)
{
    // Cleared first, so every early return leaves the account not accepted.
    state.accountAccepted = false;
    ServiceRequest request;
    request.Send(RequestValues{"Version Session", server,
                               "Phone.asp?task=VV&key=" + state.accountToken.Get() + "&ver=" + state.versionString,
                               secure, settings.proxy});
    statusOut = request.statusCode;
    if (!request.succeeded) return false;

    std::string accountStatus;
    if (request.FindTagged("[as:", 0, accountStatus) < 0) return false;
    std::string keyCheck;
    if (request.FindTagged("[key:", 0, keyCheck) < 0) return false;
    const std::string account = state.accountNumber.Get();
    // The answer must repeat the account's last two characters, "56" for "123456"; a shorter
    // account is compared whole.
    if (keyCheck != account.substr(account.size() > 2 ? account.size() - 2 : 0)) return false;
    if (!accountStatus.empty()) state.accountAccepted = true;

    std::string switches;
    if (request.FindTagged("[phonecfg:", 0, switches) >= 0) {
        // Hexadecimal: "300" sets both flags, "100" just the first, and text that is no number
        // clears both. Without the tag they keep their values.
        const unsigned long value = std::strtoul(switches.c_str(), nullptr, 16);
        state.availableTimeAllowed = (value & 0x100) != 0;
        state.popupsAllowed = (value & 0x200) != 0;
    }
    if (const std::string url = NoticeAddress(request.body); !url.empty() && host.openUrl) host.openUrl(url);
    return true;
}
