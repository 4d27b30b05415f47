#include "service/hosts_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/settings_store.h"

namespace {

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

// Written beside the file and renamed over it, so a failure never leaves half a hosts file; where
// the folder is not writable, the file itself is rewritten.
void Rewrite(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string temporary = path + ".pelmora-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out && (out << text) && out.flush()) {
            out.close();
            std::error_code ec;
            const std::filesystem::file_status existing = std::filesystem::status(path, ec);
            if (std::filesystem::is_regular_file(existing))
                std::filesystem::permissions(temporary, existing.permissions(), ec);
            std::filesystem::rename(temporary, path, ec);
            if (!ec) return;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
}

}  // namespace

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
    if (SettingsStore::GetInt("Network", "SSL Hosts", 0) == 0) {
        for (HostsEntry& entry : entries) entry.sslPending = true;
        anyPending = anyPending || !entries.empty();
        SettingsStore::WriteInt("Network", "SSL Hosts", 1);
    }
    if (entries.empty()) return;
    std::error_code ec;
    const bool exists = std::filesystem::exists(hostsPath, ec);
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
        if (in.bad()) return;
    }
    for (const HostsEntry& entry : entries) {
        if (entry.tlsPending) lines.push_back(entry.address + "\t_sip._tls." + entry.name);
        if (entry.sslPending) lines.push_back(entry.address + "\t_sip._ssl." + entry.name);
    }
    Rewrite(hostsPath, lines);
}
