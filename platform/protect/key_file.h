#pragma once
// The key file $XDG_DATA_HOME/Zephlin/protection.key (folder 0700, file 0600, owned by the user).
#include <optional>
#include <string>

#include "protect/user_key.h"

namespace platform::protect {

std::string KeyFilePath();
// The stored key; nothing when the file is missing, unsafe or malformed.
std::optional<Key> ReadKeyFile(const std::string& path);
// Stores the key unless a file exists already (another process won the race): answers the key
// that is now in the file.
std::optional<Key> CreateKeyFile(const std::string& path, const Key& key);

}  // namespace platform::protect
