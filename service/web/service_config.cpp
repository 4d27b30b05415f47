/*
 * Turns the text of one SIP proxy setting into a host, port and transport, or into nothing when a
 * part is malformed. The text is cut up from the outside: first the parameter after a semicolon,
 * then the parts after the first colon, so that the host remains. Parts the text leaves out keep
 * the SipProxy defaults, and host and transport are checked last, whichever form supplied them.
 */
#include "service_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace service {

namespace {

bool ValidHost(std::string_view host)
{
    return !host.empty() && host.size() <= 253 &&
           std::all_of(host.begin(), host.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

std::optional<SipProxy> ParseSipProxy(std::string_view text)
{
    SipProxy proxy;
    std::string_view rest = text;
    if (const size_t semicolon = rest.find(';'); semicolon != std::string_view::npos) {
        std::string_view parameter = rest.substr(semicolon + 1);
        rest = rest.substr(0, semicolon);
        constexpr std::string_view kTransport = "transport=";
        if (parameter.substr(0, kTransport.size()) != kTransport) return std::nullopt;
        proxy.transport = Upper(parameter.substr(kTransport.size()));
    }
    const size_t colon = rest.find(':');
    // Without a colon this is substr(0, npos), so the whole rest is the host.
    proxy.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        std::string_view portAndMore = rest.substr(colon + 1);
        const size_t second = portAndMore.find(':');
        if (second != std::string_view::npos) {
            // The transport may come in one form only: "h:5060:TCP;transport=TCP" is refused.
            if (text.find(';') != std::string_view::npos) return std::nullopt;
            proxy.transport = Upper(portAndMore.substr(second + 1));
            portAndMore = portAndMore.substr(0, second);
        }
        int port = 0;
        const auto [end, error] =
            std::from_chars(portAndMore.data(), portAndMore.data() + portAndMore.size(), port);
        // from_chars stops at the first non-digit, so the end check is what refuses "5060x"; an
        // empty port ends in an error.
        if (error != std::errc() || end != portAndMore.data() + portAndMore.size() || port < 1 ||
            port > 65535)
            return std::nullopt;
        proxy.port = port;
    }
    if (!ValidHost(proxy.host)) return std::nullopt;
    if (proxy.transport != "UDP" && proxy.transport != "TCP" && proxy.transport != "TLS")
        return std::nullopt;
    return proxy;
}

}  // namespace service
