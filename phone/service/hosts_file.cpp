/*
 * Keeps the service's lines in the hosts file in step with the addresses last stored in the
 * settings. UpdateHostsFile compares each entry with its stored address and marks what has to be
 * written. It then passes the existing lines through ReplaceLine, which rewrites matches and
 * clears their marks, and appends what is still marked. The finished text goes to
 * ReplaceFileContents, which swaps it in with a rename.
 */
#include "service/hosts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/settings_store.h"

namespace {

// The member pointer selects which of the two marks this marker belongs to. Clearing the mark on a
// match keeps UpdateHostsFile from appending the same line again; a line whose entry is not marked
// stays as it is.
bool ReplaceLine(std::string& line, std::vector<HostsEntry>& entries, const char* marker,
                 bool HostsEntry::*pending)
{
    if (line.find(marker) == std::string::npos) return false;
    for (HostsEntry& entry : entries) {
        if (!(entry.*pending) || line.find(entry.name) == std::string::npos) continue;
        line = entry.address + "\t" + marker + "." + entry.name;
        entry.*pending = false;
        return true;
    }
    return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& text)
{
    std::error_code ec;
    // A link (a hosts file kept elsewhere) stays a link: its target is replaced.
    const std::string target = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || target.empty()) return false;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return false;

    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkstemp writes the unique name into the string, so rename and unlink use the real one.
    std::string temporary = target + ".pelmora-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner alone, so the mode has to be set explicitly: the old
    // file's, or 0644 for a new one.
    bool written = ::fchmod(fd, exists ? (existing.st_mode & 07777) : 0644) == 0;
    if (written && exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        written = ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
    // write may take just part of the text, so the loop continues from done; an interrupted call
    // is repeated.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after an earlier
    // failure.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void UpdateHostsFile(std::vector<HostsEntry> entries, const std::string& hostsPath)
{
    bool anyPending = false;
    for (HostsEntry& entry : entries) {
        if (SettingsStore::GetString("Network", entry.name, "") != entry.address) {
            SettingsStore::WriteString("Network", entry.name, entry.address);
            entry.tlsPending = entry.sslPending = true;
            anyPending = true;
        }
    }
    // Until this setting is 1, the _ssl line of each entry is written even if its address did not
    // change.
    if (SettingsStore::GetInt("Network", "SSL Hosts", 0) == 0) {
        for (HostsEntry& entry : entries) entry.sslPending = true;
        anyPending = anyPending || !entries.empty();
        SettingsStore::WriteInt("Network", "SSL Hosts", 1);
    }
    if (entries.empty()) return;
    std::error_code ec;
    const bool exists = std::filesystem::exists(hostsPath, ec);
    // With no change, an existing file is not touched; a missing one is rebuilt with both lines
    // for each entry.
    if (!anyPending) {
        if (exists) return;
        for (HostsEntry& entry : entries) entry.tlsPending = entry.sslPending = true;
    }

    std::vector<std::string> lines;
    if (exists) {
        std::ifstream in(hostsPath, std::ios::binary);
        if (!in) return;
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with('#') && !ReplaceLine(line, entries, "_sip._tls", &HostsEntry::tlsPending))
                ReplaceLine(line, entries, "_sip._ssl", &HostsEntry::sslPending);
            lines.push_back(line);
        }
        // A read error also ends the getline loop; going on would replace the file with just the
        // lines read so far.
        if (in.bad()) return;
    }
    for (const HostsEntry& entry : entries) {
        if (entry.tlsPending) lines.push_back(entry.address + "\t_sip._tls." + entry.name);
        if (entry.sslPending) lines.push_back(entry.address + "\t_sip._ssl." + entry.name);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    ReplaceFileContents(hostsPath, text);
}
