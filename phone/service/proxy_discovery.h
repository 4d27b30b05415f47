#pragma once
// Proxy discovery (task=SP): asks the chosen web server for the SIP proxies once a second until
// it gives them; also takes the hosts-file entries and the alternative web servers of the answer.
#include <cstdint>

class ServiceClient;

void ProxyDiscoveryThread(ServiceClient& client, uint64_t logOn);
