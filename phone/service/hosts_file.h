#pragma once
// Lines of the hosts file for the service's secure SIP names: address, tab, "_sip._tls." or
// "_sip._ssl." and the name. The file is /etc/hosts unless the setting Network\Hosts File names
// another; a file that cannot be read or written is left alone.
#include <string>
#include <vector>

struct HostsEntry {
    std::string name;
    std::string address;
    bool tlsPending = false;
    bool sslPending = false;
};

// Entries must have been validated (IsValidHostName, IsValidAddress).
void UpdateHostsFile(std::vector<HostsEntry> entries, const std::string& hostsPath);
