#include "registry/hive_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "registry/reset_notices.h"

namespace platform::reg {

std::string SettingsFolder()
{
    // The base directory specification ignores relative values.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/Zephlin";
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            base = found->pw_dir;
    }
    return base + "/.config/Zephlin";
}

namespace detail {
namespace {

constexpr const char* kSystemMachineHive = "/etc/Zephlin/HKLM.db";

bool MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    return MakeDirectory(path.substr(0, slash)) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

std::string Timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

HiveFile HiveFileFor(Hive hive, const std::string& folder)
{
    if (hive == Hive::LocalMachine) {
        if (access(kSystemMachineHive, F_OK) == 0)
            return {kSystemMachineHive, true};
        return {folder + "/HKLM.db", false};
    }
    return {folder + "/HKCU.db", false};
}

bool EnsurePrivateFolder(const std::string& folder)
{
    if (!MakeDirectory(folder))
        return false;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid == geteuid() && (info.st_mode & 077) != 0)
        chmod(folder.c_str(), 0700);
    return true;
}

bool EnsurePrivateFile(const std::string& path)
{
    // An existing file is not opened here: closing a descriptor of it would drop every lock that
    // this process's connections hold on it (record locks belong to the process), and another
    // process would then take this one's database for unused and remove its write-ahead log.
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (info.st_uid == geteuid() && (info.st_mode & 077) != 0)
            chmod(path.c_str(), 0600);
        return true;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    close(fd);
    return true;
}

unsigned long long FileIdentity(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return (static_cast<unsigned long long>(info.st_dev) << 40) ^ info.st_ino;
}

std::string SetAsideDamaged(const std::string& path, unsigned long long identity)
{
    if (FileIdentity(path) != identity)
        return {};  // another process has already replaced it
    std::string kept = path + ".damaged-" + Timestamp();
    for (int n = 2; Exists(kept) && n < 100; ++n)
        kept = path + ".damaged-" + Timestamp() + "-" + std::to_string(n);
    if (rename(path.c_str(), kept.c_str()) != 0)
        return {};
    // The log belongs to the damaged file; the shared-memory index is rebuilt from nothing.
    rename((path + "-wal").c_str(), (kept + "-wal").c_str());
    unlink((path + "-shm").c_str());
    std::fprintf(stderr, "Settings database %s was damaged; it was kept as %s and a new one started.\n",
                 path.c_str(), kept.c_str());
    NoteReset(path.substr(0, path.rfind('/')), kept);
    return kept;
}

}  // namespace detail
}  // namespace platform::reg
