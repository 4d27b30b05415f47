#pragma once
// Where the hive databases live and the file-system side of keeping them private and usable.
#include <string>

#include "registry/registry.h"

namespace platform::reg::detail {

struct HiveFile {
    std::string path;
    bool systemWide = false;  // /etc/Zephlin/HKLM.db: left as the administrator made it
};

// The database file of the hive for the given settings folder.
HiveFile HiveFileFor(Hive hive, const std::string& folder);
// Creates the folder (and its missing parents) with mode 0700 and tightens it to 0700 when it
// is ours and more open; false when it cannot be made.
bool EnsurePrivateFolder(const std::string& folder);
// Creates the database file with mode 0600 (SQLite gives its -wal and -shm files the same mode)
// and tightens an existing one of ours. Call it only while no connection of this process can be
// opening the file (see HiveConnection::Open).
bool EnsurePrivateFile(const std::string& path);
// Identity of the file now at path (0 when absent), to tell whether someone replaced it.
unsigned long long FileIdentity(const std::string& path);
// Moves a damaged database (and its write-ahead log) aside as <path>.damaged-<timestamp>, unless
// the file at path is no longer the one found damaged. Answers the name it was kept under.
std::string SetAsideDamaged(const std::string& path, unsigned long long identity);

}  // namespace platform::reg::detail
