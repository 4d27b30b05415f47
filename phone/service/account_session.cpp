/*
 * Runs one account request and spreads its answer over the shared ServiceState and the host's
 * callbacks. The request carries the account token, the call-point text and, for a call record,
 * the enciphered dialled number. A successful answer updates the balance, may report a low amount,
 * and may write the finished call to the log. Host callbacks are optional and tested before use,
 * and sessionEnded is called whether or not the request succeeded.
 */
#include "service/account_session.h"

#include <charconv>

#include "service/account_token.h"
#include "service/log_field.h"
#include "service/service_client.h"
#include "service/service_request.h"

namespace {

// A decimal number as the C library reads one, but independent of the user's locale (which may
// use a decimal comma).
std::optional<double> ReadDecimal(const std::string& text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand. It
    // stops at the first character that does not fit, so " +12.50 EUR" reads as 12.5.
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::string Tag(const ServiceRequest& answer, const char* name)
{
    std::string value;
    answer.FindBracketed(name, 0, value);
    return value;
}

}  // namespace

// For example, "host:5060" with transport "UDP", a secure connection and server index 3 gives
// "host|5060|UDP|1|2".
std::string CallPointReport(const ServiceState& state)
{
    const std::vector<SipProxy> proxies = state.sipProxies.Get();
    const int index = state.proxyIndex;
    // An index outside the list falls back to a default SipProxy, so the report keeps its
    // separators.
    const SipProxy proxy = index >= 0 && index < static_cast<int>(proxies.size()) ? proxies[index] : SipProxy{};
    std::string address = proxy.address;
    for (char& c : address)
        if (c == ':') c = '|';
    const CurrentServer current = state.current.Get();
    // No tunnel is offered, so the report ends with the server index.
    return address + "|" + proxy.transport + "|" + (current.secure ? "1" : "0") + "|" +
           std::to_string(std::min(current.index, 2));
}

void AccountSession(ServiceClient& client, bool callRecord)
{
    ServiceState& state = client.state;
    const ServiceHost& host = client.host();
    const SessionSettings settings = client.Settings();
    // Cleared only at the end of the function, so an early return added in between would leave the
    // session marked busy.
    state.accountSessionBusy = true;

    std::string object = "Phone.asp?task=AB&key=" + state.accountToken.Get() + "&ver=" + state.versionString +
                         state.callPointText.Get();
    // Copied once, so the request and the log lines below name the same number even if the state
    // changes while the request runs.
    const std::string dialed = state.dialedNumber.Get();
    if (callRecord) {
        std::string number;
        for (char c : dialed)
            if (c != '+') number.push_back(c);
        EncodeToken(state, number);
        object += "&cr=" + number;
    }
    const CurrentServer current = state.current.Get();
    ServiceRequest request;
    request.Send(RequestValues{"Account Session", current.host, object, current.secure, settings.proxy});
    if (request.succeeded) {
        std::string balance;
        if (request.FindBracketed("BALANCE=", 0, balance) >= 0) state.balanceText.Set(balance);
        std::string amount;
        const bool hasAmount = request.FindBracketed("AMOUNT=", 0, amount) >= 0;
        if (hasAmount) {
            std::string trigger;
            const bool hasTrigger = request.FindBracketed("TRIGGER=", 0, trigger) >= 0;
            const std::optional<double> amountValue = ReadDecimal(amount);
            const std::optional<double> triggerValue = hasTrigger ? ReadDecimal(trigger) : std::nullopt;
            // Strictly below: 4.99 against a trigger of 5 calls the host, 5.00 does not. A missing
            // or unreadable value on either side means no call.
            if (amountValue && triggerValue && *amountValue < *triggerValue && host.balanceBelowTrigger)
                host.balanceBelowTrigger();
            // Leading white space goes before the host is told of the change; a text of nothing
            // but white space becomes empty, since erase then gets npos.
            state.balanceText.With([](std::string& text) {
                text.erase(0, text.find_first_not_of(" \t\r\n\f\v"));
            });
            if (host.balanceChanged) host.balanceChanged();
        }
        std::string reference;
        // The reference marks a call as already logged: an answer repeating the last one writes
        // nothing, which keeps a repeated session from doubling the entry.
        if (callRecord && request.FindBracketed("REF=", 0, reference) >= 0 &&
            reference != state.lastCallReference.Get()) {
            state.lastCallReference.Set(reference);
            const std::string account = state.accountNumber.Get();
            if (host.writeCallLog) {
                host.writeCallLog(account, "BAL," + LogField(Tag(request, "DATE=")) + "," + LogField(dialed) + "," +
                                               LogField(Tag(request, "DUR=")) + "," + LogField(Tag(request, "CUR=")) +
                                               "," + LogField(Tag(request, "RATE=")) + "," +
                                               LogField(Tag(request, "COST=")) + "," + LogField(amount));
                const std::string localCurrency = Tag(request, "LCUR=");
                if (!localCurrency.empty())
                    host.writeCallLog(account, "LCL," + LogField(dialed) + "," + LogField(localCurrency) + "," +
                                                   LogField(Tag(request, "LRATE=")) + "," +
                                                   LogField(Tag(request, "LCOST=")));
            }
        }
    }
    // Reset before the callback, so the host finds the session idle when sessionEnded runs.
    state.accountSessionBusy = false;
    if (host.sessionEnded) host.sessionEnded();
}
