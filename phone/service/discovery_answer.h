#pragma once
// The parts of a proxy discovery answer (task=SP): PXY[count;entry;...], HOSTS[...], WEB[...] and
// RETRIES[n], each optional.
#include <optional>
#include <string>
#include <vector>

#include "service/hosts_file.h"
#include "service/service_state.h"

class ServiceRequest;

// "count;entry;entry..." -> at most count entries, no more than the value holds and no more than
// kMaxListEntries; a count of 0 or less, or no ';', gives none.
inline constexpr long kMaxListEntries = 256;
std::vector<std::string> ParseCountedList(const std::string& value);

// One PXY entry: host:port:transport, host:port or host; the transport defaults to "TCP".
SipProxy ParseProxyEntry(const std::string& entry);

struct DiscoveryAnswer {
    std::optional<std::vector<SipProxy>> proxies;  // nothing when the tag is absent
    std::vector<HostsEntry> hosts;                 // only entries with a valid name and address
    std::optional<std::vector<std::string>> webServers;
};

DiscoveryAnswer ReadDiscoveryAnswer(const ServiceRequest& answer);

// WEB entries become Network\SvrAddr0.. and the value after the last one is removed.
void WriteAlternativeWebServers(const std::vector<std::string>& servers);
