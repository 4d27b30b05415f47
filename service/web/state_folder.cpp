/*
 * Prepares the folder the service keeps its state in and settles which token passphrase it uses.
 * The folder has to exist before ResolvePassphrase runs, because the passphrase file is written
 * straight into it. A given passphrase replaces the kept one, a kept one is read back, and a
 * random one is made when there is neither.
 */
#include "state_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace service {

namespace {

std::string PassphraseFile(const std::string& stateDir)
{
    return stateDir + "/passphrase";
}

// Writes a sibling file and renames it over path, so a reader finds either the old text or the
// whole new one. The leftover of a killed run has to go first, as O_EXCL fails on an existing
// file. A short write counts as a failure and leaves path as it was.
bool WritePrivateFile(const std::string& path, std::string_view text)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    return written && ::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string RandomPassphrase()
{
    // I, O, l, 0 and 1 are left out, as they are easily misread when copied by hand.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string passphrase;
    while (passphrase.size() < 8) {
        unsigned char bytes[16];
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) continue;
        for (unsigned char b : bytes) {
            // Rejection keeps every character equally likely (56 letters, 4 * 56 = 224).
            if (b < 224 && passphrase.size() < 8) passphrase.push_back(kAlphabet[b % 56]);
        }
    }
    return passphrase;
}

}  // namespace

bool EnsureStateFolder(const std::string& dir, std::string* error)
{
    if (dir.empty()) {
        if (error) *error = "no state folder given";
        return false;
    }
    // Creates one level per round: "/a/b" gives "/a", then "/a/b". The search starts at 1 so that
    // a leading slash does not yield an empty part.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create " + part;
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    // mkdir also reports EEXIST for a plain file of that name, so the type is checked here.
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = dir + " is not a folder";
        return false;
    }
    return true;
}

bool IsValidPassphrase(std::string_view passphrase)
{
    if (passphrase.size() != 8) return false;
    for (char c : passphrase)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::optional<std::string> ResolvePassphrase(const std::string& stateDir, std::string_view given,
                                             std::string* error)
{
    const std::string path = PassphraseFile(stateDir);
    std::string passphrase(given);
    if (passphrase.empty()) {
        std::ifstream file(path);
        if (file) {
            std::getline(file, passphrase);
            // An invalid kept passphrase is an error and is not replaced, since phones set to the
            // old one could not follow a new one.
            if (!IsValidPassphrase(passphrase)) {
                if (error) *error = path + " does not hold an 8-character passphrase";
                return std::nullopt;
            }
            return passphrase;
        }
        passphrase = RandomPassphrase();
    }
    if (!IsValidPassphrase(passphrase)) {
        if (error) *error = "the token passphrase must be 8 printable characters without blanks";
        return std::nullopt;
    }
    if (!WritePrivateFile(path, passphrase + "\n")) {
        if (error) *error = "cannot write " + path;
        return std::nullopt;
    }
    return passphrase;
}

}  // namespace service
