#pragma once
// The log-on sequence: finds a web server that answers and accepts the account, remembers it in
// Network\Last Connect (plain HTTP preferred), starts proxy discovery, or reports with
// WM_SERVICE_STATUS why the log-on cannot go on.
class ServiceClient;

void LogOnThread(ServiceClient& client);

// True when the machine has a network interface up other than loopback.
bool HasNetworkConnection();
