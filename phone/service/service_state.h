#pragma once
// The record of the service session, owned by the main window and shared with the service worker
// threads: single flags are atomics, texts and lists sit behind their own locks.
#include <atomic>
#include <string>
#include <vector>

#include "service/guarded.h"
#include "token/token_key.h"

struct SipProxy {
    std::string address;  // host:port
    std::string transport = "TCP";
    std::string host;  // the address up to its first colon
};

// The web server in use: changed as one, so a session never pairs a host with the other's flag.
struct CurrentServer {
    std::string host;
    bool secure = false;
    int index = 0;
};

struct ServiceState {
    // Set on the window thread before a log-on starts; read by the workers.
    Guarded<std::string> accountNumber;
    Guarded<std::string> pin;
    std::string versionString;  // fixed when the settings are loaded
    std::string languageCode = "EN";

    Guarded<std::string> localAddress;
    Guarded<std::string> accountToken;
    Guarded<std::vector<std::string>> webServers;
    Guarded<CurrentServer> current;

    std::atomic<bool> accountAccepted{false};
    std::atomic<bool> availableTimeAllowed{false};
    std::atomic<bool> popupsAllowed{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> serviceActive{false};
    std::atomic<bool> modalDialogOpen{false};
    std::atomic<bool> searching{false};

    // Proxy discovery and registration.
    Guarded<std::vector<SipProxy>> sipProxies;
    std::atomic<int> proxyIndex{0};
    std::atomic<int> registeredProxyIndex{0};
    Guarded<std::string> tunnelAddress;

    // Call rate and account sessions.
    Guarded<std::string> dialedNumber;
    Guarded<std::string> minutesText;
    std::atomic<bool> minutesShown{false};
    Guarded<std::string> balanceText;
    Guarded<std::string> callPointText;
    Guarded<std::string> lastCallReference;
    std::atomic<bool> accountSessionBusy{false};
    std::atomic<int> makeCallSessions{0};  // running; each logs its tariff line when it ends

    TokenKey tokenKey;
};
