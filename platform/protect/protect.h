#pragma once
// Per-user protection of secrets stored as settings text. The key is random per user and kept
// in the desktop keyring (Secret Service) where one runs, else in a 0600 file under
// $XDG_DATA_HOME/Zephlin; never beside the settings hive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::protect {

// AES-256-GCM under the user's key, written as a tagged base64 text; nothing on failure.
std::optional<std::string> Protect(std::string_view secret);
// The secret back; nothing when the text is not in the protected form or does not verify.
std::optional<std::string> Unprotect(std::string_view text);
// True when the text carries the protected form's tag (it may still fail to verify).
bool IsProtectedForm(std::string_view text);

// The 32-bit serial of the root file system (f_fsid of "/"), the machine key of the legacy
// remembered-PIN form.
int32_t RootVolumeSerial();

}  // namespace platform::protect
