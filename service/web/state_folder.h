#pragma once
// The service's state folder (database, TLS files, the token passphrase), private to its user.
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Creates the folder (mode 0700) with any missing parents.
bool EnsureStateFolder(const std::string& dir, std::string* error);

// Eight printable ASCII characters without blanks, as the phones' setting holds it.
bool IsValidPassphrase(std::string_view passphrase);

// The token passphrase: the given one (then kept for later runs), else the one kept in the
// folder, else a new random one, kept. Nothing when the given or kept one is not valid or the
// folder cannot be written.
std::optional<std::string> ResolvePassphrase(const std::string& stateDir, std::string_view given,
                                             std::string* error);

}  // namespace service
