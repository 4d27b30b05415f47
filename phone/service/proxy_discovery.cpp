/*
 * Repeats a request to the current web server until an answer brings a non-empty proxy list, then
 * marks the service active and tells the host. The loop also ends on a stop request, a later
 * log-on or shutdown. Results go into the shared state, so the log-on number is compared again
 * after each blocking step.
 */
#include "service/proxy_discovery.h"

#include "service/account_token.h"
#include "service/discovery_answer.h"
#include "service/service_client.h"
#include "service/service_request.h"

void ProxyDiscoveryThread(ServiceClient& client, uint64_t logOn)
{
    using namespace std::chrono_literals;
    ServiceState& state = client.state;
    const ServiceHost& host = client.host();
    BuildAccountToken(state, host);
    BuildAccountToken(state, host);
    const std::string object = "Phone.asp?task=SP&key=" + state.accountToken.Get() + "&ver=" + state.versionString;

    auto stillCurrent = [&] { return client.CurrentLogOn() == logOn; };
    while (!state.stopRequested && stillCurrent()) {
        // Read anew each round, so a changed setting or server counts from the next try.
        const SessionSettings settings = client.Settings();
        const CurrentServer current = state.current.Get();
        ServiceRequest request;
        request.Send(RequestValues{"SipProxy", current.host, object, current.secure, settings.proxy});
        if (request.succeeded) {
            const DiscoveryAnswer answer = ReadDiscoveryAnswer(request);
            // Send may have blocked for long; an overtaken log-on must not overwrite the later
            // one's state.
            if (!stillCurrent()) break;
            if (answer.proxies) {
                state.sipProxies.Set(*answer.proxies);
                // An empty list is stored too, but leaves the indexes alone and the loop running.
                if (!answer.proxies->empty()) {
                    state.proxyIndex = 0;
                    state.registeredProxyIndex = 0;
                }
            }
            if (!answer.hosts.empty()) UpdateHostsFile(answer.hosts, settings.hostsFile);
            if (answer.webServers) WriteAlternativeWebServers(*answer.webServers);
            if (answer.proxies && !answer.proxies->empty()) {
                state.serviceActive = true;
                if (!state.stopRequested && stillCurrent() && host.proxiesObtained) host.proxiesObtained();
                break;
            }
        }
        if (!client.Pause(1000ms)) break;
    }
    // A later log-on's stop request is its own.
    if (stillCurrent()) state.stopRequested = false;
}
