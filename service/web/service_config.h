#pragma once
// What the web protocol server tells the phones besides the database: the SIP proxies, the other
// web servers, the service switches.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account_db.h"

namespace service {

struct SipProxy {
    std::string host;
    int port = 5060;
    std::string transport = "TCP";  // UDP, TCP or TLS
};

// "HOST", "HOST:PORT", "HOST:PORT:TRANSPORT" or "HOST:PORT;transport=T" (the SIP URI form).
// Nothing for an empty host, a port outside 1..65535 or an unknown transport.
std::optional<SipProxy> ParseSipProxy(std::string_view text);

struct HostsEntry {
    std::string name;  // the phone writes "_sip._tls." + name for it
    std::string address;
};

struct ServiceConfig {
    std::string passphrase;                    // the token passphrase shared with the phones
    std::vector<SipProxy> sipProxies;          // PXY of the discovery answer, in this order
    std::vector<std::string> otherWebServers;  // WEB: host or host:port
    std::vector<HostsEntry> hostsEntries;  // HOSTS; none by default, the phone edits its hosts file
    int retries = 3;                       // RETRIES
    // phonecfg: 0x100 lets the phone show the call's available minutes, 0x200 fetch pop-ups.
    unsigned phoneConfig = 0x300;
    // An address the phone opens in its browser after the version check; empty for none.
    std::string versionNotice;
    // A balance below this opens the account page on the phone; 0 never does.
    Money lowBalanceTrigger = 0;
    // How long an account session asking for a call's record waits for the gateway to report
    // the call, which ends at the same moment on both sides.
    std::chrono::milliseconds callRecordWait{2000};
};

}  // namespace service
