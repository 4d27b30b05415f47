#pragma once
// What one web request to the service is made of, passed together: the session's name (sent as
// the User-Agent), the host, the object below the server root, HTTPS or not, and the proxy
// settings of section Network\Proxy.
#include <cstdint>
#include <string>

struct ProxySettings {
    int32_t mode = 1;  // 0 none, 1 the desktop's (http_proxy, https_proxy, no_proxy), 2 manual
    std::string address;
    int32_t httpPort = 80;
    int32_t httpsPort = 80;
    std::string user;
    std::string password;
};

struct RequestValues {
    std::string sessionName;
    std::string host;    // name or dotted IPv4 address, optionally ":port"
    std::string object;  // e.g. "Phone.asp?task=VV&key=..."
    bool secure = false;
    ProxySettings proxy;
};
