#include "service/host_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

bool IsValidHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253) return false;
    size_t labelLength = 0;
    for (char c : name) {
        if (c == '.') {
            // A dot has to close a label that is not empty, so ".a" and "a..b" fail here; "a."
            // fails at the final return, where the count is back at 0.
            if (labelLength == 0) return false;
            labelLength = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_';
        if (!allowed || ++labelLength > 63) return false;
    }
    return labelLength > 0;
}

bool IsValidAddress(std::string_view address)
{
    // inet_pton reads up to a NUL: "127.0.0.1\0\nanything" must not pass as an address.
    if (address.empty() || address.size() >= INET6_ADDRSTRLEN || address.find('\0') != std::string_view::npos)
        return false;
    // inet_pton needs a terminated string, which a string_view does not promise. The in6_addr
    // buffer is large enough for the result of either family.
    const std::string text(address);
    in6_addr buffer;
    return inet_pton(AF_INET, text.c_str(), &buffer) == 1 || inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

std::optional<HostAndPort> SplitHostPort(std::string_view entry)
{
    HostAndPort result;
    const size_t colon = entry.find(':');
    std::string_view host = entry.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = entry.substr(colon + 1);
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so "80x" is caught by the end
        // check; "-5" parses and fails the range check, and a number too large for int sets error.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535)
            return std::nullopt;
        result.port = value;
    }
    if (!IsValidHostName(host)) return std::nullopt;
    result.host = std::string(host);
    return result;
}

std::string SourceAddressToward(const std::string& ipv4)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);  // any port: a UDP connect only picks the route
    if (inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1 || to.sin_addr.s_addr == INADDR_ANY) return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char text[INET_ADDRSTRLEN] = "";
    // connect binds the socket to the local address of the chosen route, which getsockname then
    // reads. If either fails, text stays empty.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&from), &length) == 0)
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    ::close(fd);
    return text;
}

std::string ResolveHostAddress(const std::string& host)
{
    const auto split = SplitHostPort(host);
    if (!split) return "0.0.0.0";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(split->host.c_str(), nullptr, &hints, &found) != 0 || !found) return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    // The cast holds because the hints ask for AF_INET results alone.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}
