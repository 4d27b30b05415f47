/*
 * Creates or reuses the user's runtime folder, checking it afresh on each call, and escapes names
 * for files in it.
 */
#include "ipc/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::ipc {
namespace {

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // lstat looks at the link itself, so a link fails the directory test.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    return (st.st_mode & 0077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

bool PlainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string EscapeFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (PlainCharacter(c)) {
            out += c;
        } else {
            char escaped[4];
            // Through unsigned char, byte 0xE9 gives %E9; a negative char would widen to FFFFFFE9
            // and be cut short.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
    return out;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is treated like a missing one.
    const std::string folder = runtime && runtime[0] == '/'
                                   ? std::string(runtime) + "/Zephlin"
                                   : "/tmp/Zephlin-" + std::to_string(getuid());
    // An existing folder is accepted here because IsPrivateFolder then checks its owner and mode.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace platform::ipc
