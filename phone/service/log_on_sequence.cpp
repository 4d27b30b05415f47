#include "service/log_on_sequence.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <set>
#include <utility>

#include "core/settings_store.h"
#include "core/window_messages.h"
#include "service/account_token.h"
#include "service/host_names.h"
#include "service/service_client.h"
#include "service/version_session.h"

namespace {

using namespace std::chrono_literals;

constexpr uint64_t kProxyAuthenticationFailed = 0;
constexpr uint64_t kAccountRefused = 1;
constexpr uint64_t kServiceNotFound = 2;

// One log-on sequence; everything it reports is dropped once a later log-on started.
struct Run {
    ServiceClient& client;
    uint64_t logOn;

    bool Current() const { return client.CurrentLogOn() == logOn; }
    void Report(uint64_t reason) const
    {
        if (Current() && client.host().postMessage) client.host().postMessage(WM_SERVICE_STATUS, reason, 0);
    }
    // A refused account is reported only when no modal dialog of the window is open.
    void ReportRefused() const
    {
        while (client.state.modalDialogOpen)
            if (!client.Pause(500ms)) return;
        Report(kAccountRefused);
    }
    // Ends the sequence when a stop was asked for (clearing the request) or a later log-on began.
    bool StopAsked() const { return !Current() || client.state.stopRequested.exchange(false); }
    void LogOff() const
    {
        if (Current() && client.host().logOff) client.host().logOff();
    }
};

}  // namespace

bool HasNetworkConnection()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return true;  // unknown: do not claim to be offline
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next)
        connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) &&
                    (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    freeifaddrs(list);
    return connected;
}

void LogOnThread(ServiceClient& client, uint64_t logOn)
{
    const Run run{client, logOn};
    ServiceState& state = client.state;
    const SessionSettings settings = client.Settings();
    const ServiceHost& host = client.host();
    // No tunnel component is installed, so the tunnel steps are left out.

    BuildAccountToken(state, host);
    state.webServers.With([&](std::vector<std::string>& servers) {
        if (servers.empty()) servers.emplace_back();
        servers.front() = settings.webServer;
    });
    if (run.StopAsked()) return;

    std::string resolved = ResolveHostAddress(settings.webServer);
    if (resolved == "0.0.0.0" && client.Pause(100ms)) resolved = ResolveHostAddress(settings.webServer);
    // The address stands in for the name with the same port, as the name's own entry would use.
    std::string addressSlot = resolved;
    if (const auto split = SplitHostPort(settings.webServer); split && split->port != 0 && resolved != "0.0.0.0")
        addressSlot += ":" + std::to_string(split->port);
    state.webServers.With([&](std::vector<std::string>& servers) {
        if (servers.size() < 2) servers.emplace_back();
        servers.back() = addressSlot;
    });
    if (settings.unattended && settings.endWithoutNetwork && resolved == "0.0.0.0") {
        run.LogOff();
        return;
    }

    uint32_t status = 0;
    if (resolved == "0.0.0.0" && !HasNetworkConnection()) {
        const CurrentServer current = state.current.Get();
        if (!VersionSession(state, host, settings, current.host, current.secure, status)) {
            if (settings.unattended)
                run.LogOff();
            else
                run.Report(kServiceNotFound);
            return;
        }
    }

    const std::string lastServer = SettingsStore::GetString("Network\\Last Connect", "Web Server", "");
    const int32_t lastHttps = SettingsStore::GetInt("Network\\Last Connect", "HTTPS", -1);
    state.current.With([](CurrentServer& c) { c.index = 0; });
    bool rememberedWorking = false;
    // A server given by its address is also the resolved-address slot: each server is asked once
    // (for each of plain and secure), so a stalling one costs the wait once, not twice.
    std::set<std::pair<std::string, bool>> failed;
    if (lastHttps >= 0 && !lastServer.empty()) {
        const bool secure = lastHttps != 0;
        state.current.Set(CurrentServer{lastServer, secure, 0});
        const bool answered = VersionSession(state, host, settings, lastServer, secure, status);
        if (!answered) failed.emplace(lastServer, secure);
        if (answered) {
            if (!state.accountAccepted) {
                run.ReportRefused();
                return;
            }
            rememberedWorking = true;
            const std::vector<std::string> servers = state.webServers.Get();
            for (size_t i = 0; i + 1 < servers.size(); ++i)
                if (servers[i] == lastServer) {
                    state.current.With([i](CurrentServer& c) { c.index = static_cast<int>(i); });
                    break;
                }
            client.StartProxyDiscovery(logOn);
            if (!secure) return;
        } else if (status == 407) {
            run.Report(kProxyAuthenticationFailed);
            return;
        }
    }

    bool found = false;
    const std::vector<std::string> servers = state.webServers.Get();
    for (size_t s = 0; s < servers.size() && !found; ++s) {
        for (const bool secure : {false, true}) {
            if (rememberedWorking && secure) continue;
            // With discovery already running, its thread clears the request when it ends.
            if (rememberedWorking ? state.stopRequested.load() || !run.Current() : run.StopAsked()) return;
            const std::string& server = servers[s];
            if (server.empty() || server == "0.0.0.0" || failed.contains({server, secure})) continue;
            if (!VersionSession(state, host, settings, server, secure, status)) {
                failed.emplace(server, secure);
                if (status == 407) {
                    run.Report(kProxyAuthenticationFailed);
                    return;
                }
                continue;
            }
            if (!state.accountAccepted) {
                run.ReportRefused();
                return;
            }
            state.current.Set(CurrentServer{server, secure, static_cast<int>(s)});
            SettingsStore::WriteInt("Network\\Last Connect", "HTTPS", secure ? 1 : 0);
            SettingsStore::WriteString("Network\\Last Connect", "Web Server", server);
            found = true;
            break;
        }
    }

    if (rememberedWorking) return;
    if (found) {
        client.StartProxyDiscovery(logOn);
        return;
    }
    if (settings.unattended && settings.serviceRetry < 0) {
        run.LogOff();
        return;
    }
    if (client.Pause(1000ms)) run.Report(kServiceNotFound);
}
