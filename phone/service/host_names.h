#pragma once
// Host names and addresses as the service hands them out: checked before they are used in a URL
// or written to the hosts file, split into host and port, resolved to IPv4 text.
#include <optional>
#include <string>
#include <string_view>

struct HostAndPort {
    std::string host;
    int port = 0;  // 0: the scheme's default
};

// A DNS name: labels of letters, digits, '-' and '_' (service names such as _sip._tls), 1 to 63
// characters each, 253 in all.
bool IsValidHostName(std::string_view name);
// Dotted IPv4 or textual IPv6.
bool IsValidAddress(std::string_view address);
// "name", "1.2.3.4", "name:port" or "1.2.3.4:port" with a port of 1 to 65535; nothing for
// anything else (a path, credentials, spaces, a bad port).
std::optional<HostAndPort> SplitHostPort(std::string_view entry);

// The local IPv4 address that traffic to the dotted IPv4 address leaves from (the routing table
// is asked; nothing is sent); empty when there is no route or the address is not one.
std::string SourceAddressToward(const std::string& ipv4);

// The dotted IPv4 text of the first address the resolver returns for host (a ":port" is ignored),
// "0.0.0.0" when it cannot be resolved.
std::string ResolveHostAddress(const std::string& host);
