/*
 * Finds free ports by binding them and tests servers by sending them a real request. A port search
 * lets the kernel choose, reads the number back and closes its sockets on return, so the result is
 * a finding and not a reservation. The two probes turn their timeout into a deadline and judge a
 * server by the first bytes of its reply. Failures come back as 0 or false, with no reason given.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace up {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on every way out of a scope; copying is barred because two
// owners would close it twice. A failed socket call leaves -1, which callers check before use.
// SOCK_CLOEXEC keeps the descriptor out of programs started meanwhile.
class Socket {
public:
    explicit Socket(int type) : fd_(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Takes IPv4 addresses in dotted form only. inet_pton resolves no names, so "localhost" gives
// false.
bool Address(const std::string& host, int port, sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

// Port 0 asks the kernel for any free port.
bool Bind(int fd, const std::string& host, int port)
{
    sockaddr_in address;
    return Address(host, port, address) &&
           bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd entry{fd, events, 0};
    // False on a timeout, on an error or interruption, and when only an event that was not asked
    // for, such as POLLERR, came up.
    return poll(&entry, 1, MillisecondsLeft(deadline)) == 1 && (entry.revents & events);
}

}  // namespace

int FreeLoopbackPort(const std::string& host, bool udpToo)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        Socket tcp(SOCK_STREAM);
        if (tcp.fd() < 0 || !Bind(tcp.fd(), host, 0)) return 0;
        sockaddr_in bound;
        socklen_t length = sizeof bound;
        if (getsockname(tcp.fd(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
        const int port = ntohs(bound.sin_port);
        if (!udpToo) return port;
        // The TCP socket is still bound here, so both protocols hold the number at the same
        // moment. If UDP has it taken, the next round asks for another port.
        Socket udp(SOCK_DGRAM);
        if (udp.fd() >= 0 && Bind(udp.fd(), host, port)) return port;
    }
    return 0;
}

int FreeLoopbackPortBlock(const std::string& host, int count)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = FreeLoopbackPort(host, true);
        // Keeps the last port at 65535 or below: a block of 6 from 65530 just fits, while one of 8
        // is dropped and another start is tried.
        if (first == 0 || first + count > 65536) continue;
        bool free = true;
        for (int port = first + 1; free && port < first + count; ++port) {
            Socket tcp(SOCK_STREAM), udp(SOCK_DGRAM);
            free = tcp.fd() >= 0 && udp.fd() >= 0 && Bind(tcp.fd(), host, port) && Bind(udp.fd(), host, port);
        }
        if (free) return first;
    }
    return 0;
}

bool SipOptionsAnswered(const std::string& host, int port, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Socket udp(SOCK_DGRAM);
    sockaddr_in target;
    // Connecting a UDP socket sends nothing. It limits replies to this one peer and lets a refusal
    // show up as an error from recv.
    if (udp.fd() < 0 || !Bind(udp.fd(), host, 0) || !Address(host, port, target) ||
        connect(udp.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        return false;
    sockaddr_in local;
    socklen_t length = sizeof local;
    getsockname(udp.fd(), reinterpret_cast<sockaddr*>(&local), &length);
    const std::string localPort = std::to_string(ntohs(local.sin_port));
    uint64_t nonce = 0;
    getrandom(&nonce, sizeof nonce, 0);
    // All resends carry the same tag, so a reply to an earlier one still counts, while a datagram
    // without the tag does not.
    const std::string tag = std::to_string(nonce);
    const std::string request = "OPTIONS sip:" + host + ":" + std::to_string(port) + " SIP/2.0\r\n" +
                                "Via: SIP/2.0/UDP " + host + ":" + localPort + ";branch=z9hG4bK" + tag + ";rport\r\n" +
                                "From: <sip:probe@" + host + ">;tag=" + tag + "\r\n" +
                                "To: <sip:" + host + ":" + std::to_string(port) + ">\r\n" +
                                "Call-ID: probe-" + tag + "@" + host + "\r\n" +
                                "CSeq: 1 OPTIONS\r\n"
                                "Max-Forwards: 2\r\n"
                                "Content-Length: 0\r\n\r\n";
    // Resent every 50 ms: a server still starting drops (or refuses) the first datagrams.
    while (Clock::now() < deadline) {
        (void)!send(udp.fd(), request.data(), request.size(), 0);
        const auto resendAt = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
        while (WaitFor(udp.fd(), POLLIN, resendAt)) {
            char reply[2048];
            // One byte is kept free for the terminator that strstr needs.
            const ssize_t got = recv(udp.fd(), reply, sizeof reply - 1, 0);
            if (got <= 0) break;  // refused: nothing listens yet
            reply[got] = '\0';
            if (std::strncmp(reply, "SIP/2.0 200", 11) == 0 && std::strstr(reply, tag.c_str())) return true;
        }
        // A refusal arrives almost at once. Without sleeping out the rest of the 50 ms, the loop
        // would send without pause until the deadline.
        if (Clock::now() < resendAt) {
            pollfd none{-1, 0, 0};
            poll(&none, 0, MillisecondsLeft(resendAt));
        }
    }
    return false;
}

bool HttpAnswers(const std::string& host, int port, const std::string& path, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Socket tcp(SOCK_STREAM);
    sockaddr_in target;
    if (tcp.fd() < 0 || !Address(host, port, target) ||
        connect(tcp.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        return false;
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into an error here, where SIGPIPE would
    // by default end the process.
    if (send(tcp.fd(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    if (!WaitFor(tcp.fd(), POLLIN, deadline)) return false;
    char reply[16];
    const ssize_t got = recv(tcp.fd(), reply, sizeof reply, 0);
    // The status code is not looked at, so a 404 also proves that the server answers.
    return got >= 8 && std::strncmp(reply, "HTTP/1.", 7) == 0;
}

}  // namespace up
