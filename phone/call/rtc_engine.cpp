/*
 * Implements the engine's non-virtual methods: joining settings into a profile that the derived
 * class registers, and listing addresses and device names.
 */
#include "call/rtc_engine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "core/service_settings.h"

int RtcEngine::Register(const std::string& userUri, const std::string& address, const std::string& transport)
{
    const ProfileFields fields{ServiceSettings::ProfileAccount(), ServiceSettings::ProfilePassword(), userUri,
                               ServiceSettings::ProfileName(), address, transport};
    const std::optional<std::string> xml = BuildProvisioningProfile(fields);
    // The contents are read back from the finished text, so they match what is passed on; when
    // building failed, both arguments are empty and RegisterProfile decides the result.
    return RegisterProfile(xml, xml ? ReadProvisioningProfile(*xml) : std::nullopt);
}

std::vector<std::string> RtcEngine::GetAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface can come without an address, so null is tested before the family; loopback
        // addresses are kept.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

std::vector<std::string> RtcEngine::DeviceNames(int device) const
{
    std::vector<std::string> names;
    for (const SoundDevice& d : Devices(device)) names.push_back(d.name);
    return names;
}
