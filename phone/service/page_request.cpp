/*
 * Splits a web address at its scheme and at the first '/', '?' or '#', giving the host and object
 * that a request needs.
 */
#include "service/page_request.h"

#include "service/host_names.h"

std::optional<RequestValues> PageRequest(const std::string& url, const ProxySettings& proxy)
{
    RequestValues values;
    values.sessionName = "Popups";
    values.proxy = proxy;
    std::string rest;
    if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else if (url.starts_with("https://")) {
        rest = url.substr(8);
        values.secure = true;
    } else {
        return std::nullopt;
    }
    const size_t slash = rest.find_first_of("/?#");
    values.host = rest.substr(0, slash);
    if (!SplitHostPort(values.host)) return std::nullopt;
    if (slash != std::string::npos) {
        std::string object = rest.substr(slash);
        object = object.substr(0, object.find('#'));
        values.object = object.starts_with('/') ? object.substr(1) : object;
    }
    return values;
}
