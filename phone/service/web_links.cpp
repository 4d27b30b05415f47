/*
 * Joins scheme, host, a fixed path and a query into the address of each page. Nothing is
 * percent-encoded here, so the token and version must already be fit for a query.
 */
#include "service/web_links.h"

std::string WebServerAddress(const CurrentServer& server)
{
    // The host is joined as it stands; a port, if needed, has to be part of it.
    return (server.secure ? "https://" : "http://") + server.host;
}

std::string AccountPageAddress(const CurrentServer& server, const std::string& token, const std::string& version)
{
    return WebServerAddress(server) + "/Phone.asp?task=UA&key=" + token + "&ver=" + version;
}

std::string HelpPageAddress(const CurrentServer& server, const std::string& version)
{
    return WebServerAddress(server) + "/Phone.asp?task=OH&ver=" + version;
}

std::string CustomerServicePageAddress(const CurrentServer& server, const std::string& token,
                                       const std::string& version)
{
    return WebServerAddress(server) + "/Phone.asp?task=CS&key=" + token + "&ver=" + version;
}

std::string HomePageAddress(const std::string& homePageHost) { return "http://" + homePageHost; }
