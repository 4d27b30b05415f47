#pragma once
// The settings a service session works with, copied from the main window's settings on the
// window thread when the session starts, so worker threads never read the window's copy.
#include <string>

#include "service/request_values.h"

struct PhoneSettings;
struct StartParameters;

struct SessionSettings {
    ProxySettings proxy;
    std::string webServer;  // Network\Web Server
    bool userLogging = false;
    bool displayAvTime = true;
    bool displayPopups = true;
    // Unattended runs (command line): option T, option D, option S.
    bool unattended = false;
    bool endWithoutNetwork = false;
    int serviceRetry = 0;
    std::string hostsFile;  // Network\Hosts File, default /etc/hosts
};

SessionSettings SnapshotSessionSettings(const PhoneSettings& settings, const StartParameters& start);
