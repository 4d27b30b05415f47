#pragma once
// The account session (task=AB): the balance line, the account page below the server's trigger,
// the call record of the call just ended and, after registration, the call-point report.
#include <string>

class ServiceClient;
struct ServiceState;

void AccountSession(ServiceClient& client, bool callRecord);

// proxy address with ':' as '|', transport, secure 0/1, server index (at most 2), '|'-separated.
std::string CallPointReport(const ServiceState& state);
