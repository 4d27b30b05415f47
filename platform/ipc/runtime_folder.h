#pragma once
// The user's private runtime folder: $XDG_RUNTIME_DIR/Zephlin, or /tmp/Zephlin-<uid> without
// XDG_RUNTIME_DIR. Created 0700; refused (empty answer) when it is a link or belongs to someone else.
#include <string>

namespace platform::ipc {

std::string RuntimeFolder();

}  // namespace platform::ipc
