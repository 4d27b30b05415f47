#include "service/account_token.h"

#include <algorithm>

#include "core/service_settings.h"
#include "service/host_names.h"
#include "service/service_host.h"
#include "service/service_state.h"

int InitTokenKey(ServiceState& state)
{
    return state.tokenKey.Init(ServiceSettings::TokenPassphrase());
}

bool EncodeToken(const ServiceState& state, std::string& text)
{
    return state.tokenKey.Encode(text);
}

namespace {

bool IsLoopback(const std::string& address) { return address.starts_with("127."); }

// The server's IPv4 address as known without asking a resolver (the token is also rebuilt on the
// window thread): the current server when it is an address, else the address the log-on
// resolved for the Web Server setting (the last slot of the server list).
std::string ServerAddress(const ServiceState& state)
{
    std::string host = state.current.Get().host;
    host = host.substr(0, host.find(':'));
    if (IsValidAddress(host)) return host;
    const std::vector<std::string> servers = state.webServers.Get();
    std::string resolved = servers.empty() ? std::string() : servers.back();
    return resolved.substr(0, resolved.find(':'));
}

}  // namespace

std::string ChooseLocalAddress(const std::vector<std::string>& addresses, const std::string& routeSource)
{
    std::vector<std::string> hosts;
    for (const std::string& a : addresses)
        if (!a.empty()) hosts.push_back(a.substr(0, a.find(':')));
    if (!routeSource.empty() && !IsLoopback(routeSource) &&
        std::find(hosts.begin(), hosts.end(), routeSource) != hosts.end())
        return routeSource;
    for (const std::string& h : hosts)
        if (!IsLoopback(h)) return h;
    return hosts.empty() ? "0.0.0.0" : hosts.front();
}

void BuildAccountToken(ServiceState& state, const ServiceHost& host)
{
    std::string address;
    if (host.networkAddresses) {
        if (std::optional<std::vector<std::string>> addresses = host.networkAddresses())
            address = ChooseLocalAddress(*addresses, SourceAddressToward(ServerAddress(state)));
    }
    state.localAddress.Set(address);
    std::string token = state.accountNumber.Get() + "," + state.pin.Get() + "," + state.versionString + "," +
                        address + "," + state.languageCode;
    EncodeToken(state, token);
    state.accountToken.Set(token);
}
