#pragma once
// Fresh secrets for one run of the service (passphrase, SIP passwords).
#include <optional>
#include <string>

namespace up {

// count letters and digits from the system's random source; nothing when it fails.
std::optional<std::string> RandomText(size_t count);

}  // namespace up
