#pragma once
// A web address as a request of the web layer: http or https, a host (with an optional port) and
// the path and query below it. Nothing for any other scheme or a host the layer would refuse.
#include <optional>
#include <string>

#include "service/request_values.h"

std::optional<RequestValues> PageRequest(const std::string& url, const ProxySettings& proxy);
