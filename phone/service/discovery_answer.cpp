/*
 * Reads the server's discovery answer into proxies, host entries and web servers, and stores the
 * web server list in the settings. The three lists share one counted format, "count;entry;entry",
 * which ParseCountedList splits before each kind is read further. A list whose tag is absent is
 * left as DiscoveryAnswer initialises it.
 */
#include "service/discovery_answer.h"

#include <algorithm>
#include <charconv>

#include "core/settings_store.h"
#include "registry/registry.h"
#include "service/host_names.h"
#include "service/service_request.h"

// The shorter of count and entries wins: "1;a;b" gives a, and "5;a;b" gives a and b. Without a
// semicolon, or with a count that is unreadable, zero or negative, the list is empty.
std::vector<std::string> ParseCountedList(const std::string& value)
{
    std::vector<std::string> entries;
    size_t semicolon = value.find(';');
    if (semicolon == std::string::npos) return entries;
    long count = 0;
    std::from_chars(value.data(), value.data() + semicolon, count);
    count = std::min(count, kMaxListEntries);
    size_t start = semicolon + 1;
    // Bounded by the entries present, whatever count says.
    while (count-- > 0 && start <= value.size()) {
        const size_t end = value.find(';', start);
        entries.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return entries;
}

// "host:5060:TCP" splits at the second colon into address "host:5060" and transport "TCP", and the
// host is "host". With fewer than two colons, or one in front, the whole entry stays the address
// and the transport keeps its default.
SipProxy ParseProxyEntry(const std::string& entry)
{
    SipProxy proxy;
    proxy.address = entry;
    const size_t first = entry.find(':');
    if (first != std::string::npos && first > 0) {
        const size_t second = entry.find(':', first + 1);
        if (second != std::string::npos) {
            proxy.transport = entry.substr(second + 1);
            proxy.address = entry.substr(0, second);
        }
    }
    proxy.host = proxy.address.substr(0, proxy.address.find(':'));
    return proxy;
}

DiscoveryAnswer ReadDiscoveryAnswer(const ServiceRequest& answer)
{
    DiscoveryAnswer result;
    std::string value;
    if (answer.FindBracketed("PXY", 0, value) >= 0) {
        std::vector<SipProxy> proxies;
        for (const std::string& entry : ParseCountedList(value)) proxies.push_back(ParseProxyEntry(entry));
        result.proxies = std::move(proxies);
    }
    value.clear();
    if (answer.FindBracketed("HOSTS", 0, value) >= 0) {
        for (const std::string& entry : ParseCountedList(value)) {
            const size_t colon = entry.find(':');
            // An entry needs a name before its first colon; one without is skipped and the rest
            // are still read.
            if (colon == std::string::npos || colon == 0) continue;
            HostsEntry host{entry.substr(0, colon), entry.substr(colon + 1)};
            // A server must not be able to put arbitrary lines into a system file.
            if (IsValidHostName(host.name) && IsValidAddress(host.address)) result.hosts.push_back(host);
        }
    }
    value.clear();
    if (answer.FindBracketed("WEB", 0, value) >= 0) result.webServers = ParseCountedList(value);
    // RETRIES[n] is accepted and has no use here.
    return result;
}

void WriteAlternativeWebServers(const std::vector<std::string>& servers)
{
    for (size_t i = 0; i < servers.size(); ++i)
        SettingsStore::WriteString("Network", "SvrAddr" + std::to_string(i), servers[i]);
    // Removes the value just past the new list, leaving a gap that marks its end: two servers fill
    // SvrAddr0 and SvrAddr1 and delete SvrAddr2. Higher numbers from a longer earlier list are not
    // touched.
    if (auto network = platform::reg::Key::Open(platform::reg::Hive::CurrentUser,
                                                std::string(SettingsStore::kApplicationKey) + "\\Network"))
        network->DeleteValue("SvrAddr" + std::to_string(servers.size()));
}
