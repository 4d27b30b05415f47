/*
 * Keeps a protection key as one line of hexadecimal text in a file under the user's data folder.
 * CreateKeyFile prepares the folder, writes a temporary file and links it to the final name; if
 * that name is already taken, it falls back to ReadKeyFile and returns the key found there.
 * ReadKeyFile checks the file's type, owner and permissions before ParseKey sees its contents.
 * Failures come back as an empty optional, and the text buffers that held a key are wiped.
 */
#include "protect/key_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hex_digit.h"

namespace platform::protect {
namespace {

constexpr const char* kHexDigits = "0123456789abcdef";

// An empty HOME counts as unset; the user database comes next, and "/" is the last resort.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
    return "/";
}

std::string DataHome() {
    // Relative values are invalid by the XDG rules and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
    return HomeFolder() + "/.local/share";
}

// Creates each missing folder of the path; the last one private to the user.
bool MakePrivateFolder(const std::string& folder) {
    // The search starts at 1 to skip the root slash. "/home/u/x" gives "/home", "/home/u" and,
    // once no slash is left, the whole path.
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        const bool last = slash == std::string::npos;
        if (mkdir(part.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST) return false;
        if (last) break;
    }
    struct stat st {};
    // EEXIST above may also mean a file or a symbolic link. lstat does not follow links, so only a
    // real folder owned by this user passes.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::optional<Key> ParseKey(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    Key key{};
    if (text.size() != key.size() * 2) return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = platform::HexDigit(text[2 * i]);
        const int low = platform::HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The digits "a3" give 10 << 4 | 3, which is 163.
        key[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return key;
}

// write may take only part of the data, so the loop advances by what was taken and repeats a call
// interrupted by a signal.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string KeyFilePath() { return DataHome() + "/Zephlin/protection.key"; }

std::optional<Key> ReadKeyFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    char buffer[130];
    ssize_t size = -1;
    // The checks use the open descriptor, so they apply to the very file that is read, even if the
    // path is replaced meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid()) {
        // A key file that others could read is tightened rather than trusted as it is.
        if ((st.st_mode & 0077) == 0 || fchmod(fd, 0600) == 0) size = read(fd, buffer, sizeof buffer);
    }
    close(fd);
    if (size <= 0) return std::nullopt;
    auto key = ParseKey(std::string_view(buffer, static_cast<size_t>(size)));
    explicit_bzero(buffer, sizeof buffer);
    return key;
}

std::optional<Key> CreateKeyFile(const std::string& path, const Key& key) {
    if (!MakePrivateFolder(FolderOf(path))) return std::nullopt;
    // Written under a temporary name and linked into place, so a reader never sees half a key
    // and two processes starting together agree on one key.
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    char text[65];
    for (size_t i = 0; i < key.size(); ++i) {
        text[2 * i] = kHexDigits[key[i] >> 4];
        text[2 * i + 1] = kHexDigits[key[i] & 0xF];
    }
    text[64] = '\n';
    // The data reaches the disk before the final name exists, so that name does not come to stand
    // for an unwritten key.
    const bool written = WriteAll(fd, text, sizeof text) && fsync(fd) == 0;
    explicit_bzero(text, sizeof text);
    close(fd);
    // Unlike rename, link fails when the target exists, so a key already stored is not
    // overwritten.
    const bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
    // Saved before unlink can change errno; it is meaningful only if the link was attempted, hence
    // the test of `written` below.
    const int linkError = errno;
    unlink(temporary.c_str());
    if (linked) return key;
    if (written && linkError == EEXIST) return ReadKeyFile(path);
    return std::nullopt;
}

}  // namespace platform::protect
