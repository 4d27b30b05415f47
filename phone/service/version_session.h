#pragma once
// The version session (task=VV): is this web server reachable, does it accept the account, and
// which service switches does it give.
#include <cstdint>
#include <string>

struct ServiceHost;
struct ServiceState;
struct SessionSettings;

// True when host answered and the answer passed its checks; statusOut gets the HTTP status.
bool VersionSession(ServiceState& state, const ServiceHost& host, const SessionSettings& settings,
                    const std::string& server, bool secure, uint32_t& statusOut);

// The web address a version answer asks the phone to open: from its first "http" to the next ']',
// only when it is an http:// or https:// address without spaces or control characters.
std::string NoticeAddress(const std::string& body);
