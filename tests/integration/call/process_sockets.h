#pragma once
// The IPv4 sockets a process holds, from /proc: where each is bound and whether it listens.
#include <sys/types.h>

#include <string>
#include <vector>

struct BoundSocket {
    std::string protocol;  // "tcp" or "udp"
    std::string address;   // the local address, dotted
    int port = 0;
    bool listening = false;  // a TCP socket in LISTEN state
};

std::vector<BoundSocket> SocketsOf(pid_t pid);

// The process whose command line holds every one of these words; 0 when there is none.
pid_t FindProcess(const std::vector<std::string>& words);
