#pragma once
// Where endpoints live: one socket per endpoint in the runtime folder, named by its handle in
// 16 hexadecimal digits, a ".", and its class name (characters other than letters, digits, "_"
// and "-" escaped as %XX). A handle is the owner's process id and a per-process counter.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "ipc/ipc.h"

namespace platform::ipc::directory {

struct Entry {
    WindowHandle handle = 0;
    std::string className;
    std::string path;
};

WindowHandle NewHandle();  // unique within the process
pid_t OwnerOf(WindowHandle handle);

// Empty when the folder is unusable or the path would not fit a socket address.
std::string SocketPath(WindowHandle handle, std::string_view className);
// Every socket in the folder, oldest first.
std::vector<Entry> List();
// The socket of that handle, or empty.
std::string PathOf(WindowHandle handle);

bool SameClass(std::string_view a, std::string_view b);  // case-insensitive, as window classes

}  // namespace platform::ipc::directory
