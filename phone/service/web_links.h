#pragma once
// Addresses of the service's pages that the phone opens in the user's browser. The scheme is
// https when the server in use is secure, http otherwise; only the account and customer-service
// pages carry the account token.
#include <string>

#include "service/service_state.h"

std::string WebServerAddress(const CurrentServer& server);
std::string AccountPageAddress(const CurrentServer& server, const std::string& token, const std::string& version);
std::string HelpPageAddress(const CurrentServer& server, const std::string& version);
std::string CustomerServicePageAddress(const CurrentServer& server, const std::string& token,
                                       const std::string& version);
// The product's home page: always plain http.
std::string HomePageAddress(const std::string& homePageHost);
