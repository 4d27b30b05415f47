/*
 * Asks the web server about the call being placed and spreads the answer to the shared state, the
 * window and the call log. MakeCallSession copies the settings, number, proxies and current
 * server, has MakeCallObject build the request, and sends it before looking for tags in the
 * answer. The minutes and the log line are handled independently, each under its own setting.
 */
#include "service/make_call_session.h"

#include "service/log_field.h"
#include "service/service_client.h"
#include "service/service_request.h"

std::string MakeCallObject(const std::string& number, const std::string& token, const SipProxy& proxy,
                           const std::string& version, bool logging, bool availableTime)
{
    std::string object = "Phone.asp?task=MC&E164=" + number + "&key=" + token + "&pxy=" + proxy.address + ":" +
                         proxy.transport + "&ver=" + version;
    // A flag that is off is left out rather than sent as 0; with both on, the object ends in
    // "&l=1&avt=1".
    if (logging) object += "&l=1";
    if (availableTime) object += "&avt=1";
    return object;
}

void MakeCallSession(ServiceClient& client)
{
    ServiceState& state = client.state;
    const SessionSettings settings = client.Settings();
    const bool availableTime = state.availableTimeAllowed && settings.displayAvTime;
    const std::string number = state.dialedNumber.Get();
    const std::vector<SipProxy> proxies = state.sipProxies.Get();
    const int index = state.proxyIndex;
    // An index outside the list, as with an empty list, gives a default SipProxy instead of
    // reading past the end.
    const SipProxy proxy = index >= 0 && index < static_cast<int>(proxies.size()) ? proxies[index] : SipProxy{};
    const std::string object = MakeCallObject(number, state.accountToken.Get(), proxy, state.versionString,
                                              settings.userLogging, availableTime);
    // Cleared before the request, so that minutes from an earlier call do not count as shown while
    // this one waits.
    state.minutesShown = false;

    const CurrentServer current = state.current.Get();
    ServiceRequest request;
    request.Send(RequestValues{"Make Call", current.host, object, current.secure, settings.proxy});

    std::string minutes;
    if (availableTime && request.FindBracketed("MINUTES=", 0, minutes) >= 0) {
        // The text is stored before the flag and the callback, so whoever reacts to them finds the
        // new minutes.
        state.minutesText.Set(minutes);
        state.minutesShown = true;
        if (client.host().minutesArrived) client.host().minutesArrived();
    }
    if (settings.userLogging && client.host().writeCallLog) {
        std::string currency, rate, localCurrency, localRate;
        request.FindBracketed("CURR=", 0, currency);
        request.FindBracketed("RATE=", 0, rate);
        request.FindBracketed("LCUR=", 0, localCurrency);
        request.FindBracketed("LRATE=", 0, localRate);
        client.host().writeCallLog(state.accountNumber.Get(),
                                   "DLG," + LogField(number) + "," + LogField(currency) + "," + LogField(rate) +
                                       "," + LogField(localCurrency) + "," + LogField(localRate));
    }
}
