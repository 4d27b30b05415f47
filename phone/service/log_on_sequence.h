#pragma once
// The log-on sequence: finds a web server that answers and accepts the account, remembers it in
// Network\Last Connect (plain HTTP preferred), starts proxy discovery, or reports with
// WM_SERVICE_STATUS why the log-on cannot go on.
#include <cstdint>

class ServiceClient;

// logOn: the client's count of log-ons when this one started.
void LogOnThread(ServiceClient& client, uint64_t logOn);

// True when the machine has a network interface up other than loopback.
bool HasNetworkConnection();
