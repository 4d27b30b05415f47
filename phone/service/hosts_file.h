#pragma once
// Lines of the hosts file for the service's secure SIP names: address, tab, "_sip._tls." or
// "_sip._ssl." and the name. The file is /etc/hosts unless the setting Network\Hosts File names
// another; a file that cannot be read or replaced whole is left alone.
#include <string>
#include <vector>

struct HostsEntry {
    std::string name;
    std::string address;
    bool tlsPending = false;
    bool sslPending = false;
};

// Replaces the file's contents as one: written beside it, flushed to the disk, renamed over it,
// with the file's permissions and owner. False, the file untouched, where any of it fails (a
// folder that is not writable, a full disk, a file that is a mount point of its own).
bool ReplaceFileContents(const std::string& path, const std::string& text);

// Entries must have been validated (IsValidHostName, IsValidAddress).
void UpdateHostsFile(std::vector<HostsEntry> entries, const std::string& hostsPath);
