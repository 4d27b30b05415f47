#pragma once
// The user's private runtime folder: $XDG_RUNTIME_DIR/Zephlin, or /tmp/Zephlin-<uid> without
// XDG_RUNTIME_DIR. Created 0700; refused (empty answer) when it is a link or belongs to someone else.
#include <string>
#include <string_view>

namespace platform::ipc {

std::string RuntimeFolder();

// The name as one safe file name: letters, digits, "_" and "-" stay, anything else becomes %XX.
std::string EscapeFileName(std::string_view name);

}  // namespace platform::ipc
