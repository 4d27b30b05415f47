/*
 * Reads /proc afresh on each call and keeps no state. A process's sockets are found by joining two
 * views on the inode number: its descriptor links and the kernel's socket tables. A process is
 * found by matching words against command lines.
 */
#include "process_sockets.h"

#include <arpa/inet.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

std::vector<BoundSocket> SocketsOf(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code ec;
    // A folder that cannot be opened sets ec and leaves the loop empty, so the result is empty
    // too.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        // "socket:[12345]" has 14 characters: 8 of prefix and the closing bracket go, leaving
        // "12345".
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<BoundSocket> sockets;
    for (const char* protocol : {"tcp", "udp"}) {
        std::ifstream table("/proc/" + std::to_string(pid) + "/net/" + protocol);
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // The table covers the process's whole network namespace, so other processes' sockets
            // are dropped here.
            if (!inodes.contains(inode)) continue;
            unsigned address = 0, port = 0;
            if (std::sscanf(local.c_str(), "%X:%X", &address, &port) != 2) continue;
            char text[INET_ADDRSTRLEN];
            // On a little-endian machine 0100007F becomes the bytes 7F 00 00 01, 127.0.0.1.
            in_addr in{address};  // the table holds it in the machine's order, as the kernel does
            inet_ntop(AF_INET, &in, text, sizeof text);
            sockets.push_back({protocol, text, static_cast<int>(port), std::string(protocol) == "tcp" && state == "0A"});
        }
    }
    return sockets;
}

pid_t FindProcess(const std::vector<std::string>& words)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(in)), {});
        // Kernel threads have an empty command line and never match, even when words is empty.
        bool all = !line.empty();
        // Arguments are separated by NUL bytes, so a word with a space matches only within one
        // argument.
        for (const std::string& word : words) all = all && line.find(word) != std::string::npos;
        if (all) return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}
