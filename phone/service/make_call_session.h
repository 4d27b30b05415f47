#pragma once
// The call-rate session (task=MC): the minutes the balance allows for the call being placed, and
// its tariff for the call log.
#include <string>

class ServiceClient;
struct SipProxy;

void MakeCallSession(ServiceClient& client);

// The request object for a call to number over proxy.
std::string MakeCallObject(const std::string& number, const std::string& token, const SipProxy& proxy,
                           const std::string& version, bool logging, bool availableTime);
