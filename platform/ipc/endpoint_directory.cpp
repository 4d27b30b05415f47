/*
 * Turns handles and class names into socket paths and reads them back from the runtime folder,
 * which is the sole record of endpoints here. SocketPath builds the name for a new handle; List
 * scans the folder, parses each name and sorts by age, and PathOf searches that list. Nothing is
 * cached, so each lookup sees the folder as it is, including sockets whose owner has died.
 */
#include "ipc/endpoint_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <strings.h>
#include <tuple>

#include "hex_digit.h"
#include "ipc/runtime_folder.h"

namespace platform::ipc::directory {
namespace {

constexpr size_t kHandleDigits = 16;

std::string Unescape(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Both digits must exist and be hexadecimal, otherwise the "%" is kept as it stands:
        // "a%2Eb" becomes "a.b", while "a%2" stays unchanged.
        const int high = name[i] == '%' && i + 2 < name.size() ? platform::HexDigit(name[i + 1]) : -1;
        const int low = high >= 0 ? platform::HexDigit(name[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string HandleText(WindowHandle handle) {
    char text[kHandleDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(handle));
    return text;
}

// The handle of a socket's file name; 0 for anything else found in the folder.
WindowHandle ParseHandle(std::string_view name) {
    // The length is tested first so that the character after the 16 digits exists.
    if (name.size() <= kHandleDigits || name[kHandleDigits] != '.') return 0;
    WindowHandle handle = 0;
    for (size_t i = 0; i < kHandleDigits; ++i) {
        const int digit = platform::HexDigit(name[i]);
        if (digit < 0) return 0;
        handle = handle << 4 | static_cast<WindowHandle>(digit);
    }
    return handle;
}

}  // namespace

WindowHandle NewHandle() {
    static std::atomic<uint32_t> counter{0};
    // The process id fills the upper 32 bits and the counter the lower: process 4660 (0x1234) gets
    // 0x0000123400000001 first. Counting up before use keeps the first handle's low half from
    // being 0.
    return static_cast<WindowHandle>(static_cast<uint32_t>(getpid())) << 32 | ++counter;
}

pid_t OwnerOf(WindowHandle handle) { return static_cast<pid_t>(handle >> 32); }

std::string SocketPath(WindowHandle handle, std::string_view className) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return {};
    std::string path = folder + "/" + HandleText(handle) + "." + EscapeFileName(className);
    // Strictly less, to leave room for the terminating null in the socket address.
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

std::vector<Entry> List() {
    const std::string folder = RuntimeFolder();
    std::vector<std::tuple<timespec, Entry>> found;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) return {};
    while (const dirent* item = readdir(dir)) {
        const std::string_view name(item->d_name);
        const WindowHandle handle = ParseHandle(name);
        struct stat st {};
        const std::string path = folder + "/" + std::string(name);
        // lstat does not follow links, so a link to a socket is skipped, as is a file removed
        // since readdir saw it.
        if (handle == 0 || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        found.emplace_back(st.st_mtim, Entry{handle, Unescape(name.substr(kHandleDigits + 1)), path});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const timespec& x = std::get<0>(a);
        const timespec& y = std::get<0>(b);
        if (x.tv_sec != y.tv_sec) return x.tv_sec < y.tv_sec;
        if (x.tv_nsec != y.tv_nsec) return x.tv_nsec < y.tv_nsec;
        // Equal times fall back to the handle, which keeps the order the same from one call to the
        // next.
        return std::get<1>(a).handle < std::get<1>(b).handle;
    });
    std::vector<Entry> entries;
    for (auto& [time, entry] : found) entries.push_back(std::move(entry));
    return entries;
}

std::string PathOf(WindowHandle handle) {
    if (handle == 0) return {};
    for (const Entry& entry : List()) {
        if (entry.handle == handle) return entry.path;
    }
    return {};
}

bool SameClass(std::string_view a, std::string_view b) {
    // The views need not end in a null, so equal lengths are established before comparing that
    // many characters.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform::ipc::directory
