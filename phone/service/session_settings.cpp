/*
 * Copies the settings a session needs into one value that worker threads can read without touching
 * the window's objects.
 */
#include "service/session_settings.h"

#include "core/phone_settings.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"

SessionSettings SnapshotSessionSettings(const PhoneSettings& settings, const StartParameters& start)
{
    SessionSettings s;
    // Filled by position: the order must match ProxySettings, and swapping the two ports or two
    // texts would still compile.
    s.proxy = ProxySettings{settings.proxyMode,     settings.proxyAddress, settings.proxyHttpPort,
                            settings.proxyHttpsPort, settings.proxyUser,    settings.proxyPassword};
    s.webServer = settings.webServer;
    s.userLogging = settings.userLogging;
    s.displayAvTime = settings.displayAvTime;
    s.displayPopups = settings.displayPopups;
    s.unattended = start.unattended;
    s.endWithoutNetwork = start.endWithoutNetwork;
    s.serviceRetry = start.serviceRetry;
    s.hostsFile = SettingsStore::GetString("Network", "Hosts File", "/etc/hosts");
    return s;
}
