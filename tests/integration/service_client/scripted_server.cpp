/*
 * Runs the loopback peers on real sockets. Each scripted server has one thread that accepts a
 * connection, stores its request head under the mutex, asks the script for the reply and sends it
 * before it accepts the next. A pipe ends that thread: its read end is polled beside the sockets,
 * and a byte written by the destructor wakes the waits that watch it.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

int ListenOnLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 16);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel choose a free port, which has to be read back here.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// The request head, read for at most two seconds.
std::string ReadHead(int fd)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd entry{fd, POLLIN, 0};
        // The two seconds apply to each wait. When one runs out, the bytes so far are returned,
        // which is how a TLS handshake ends up recorded as a head.
        if (poll(&entry, 1, 2000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    return head;
}

}  // namespace

ScriptedServer::ScriptedServer(Script script, std::chrono::milliseconds byteDelay, bool hold)
    : script_(std::move(script)), byteDelay_(byteDelay), hold_(hold)
{
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns.
    listenFd_ = ListenOnLoopback(&port_);
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    // The byte is never read, so the pipe stays readable for every later poll. The join must
    // precede the closes, as the thread still uses these descriptors.
    if (write(stopPipe_[1], "x", 1) < 0) {}
    thread_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    close(listenFd_);
}

std::vector<std::string> ScriptedServer::Heads() const
{
    std::lock_guard lock(mutex_);
    return heads_;
}

std::string ScriptedServer::Answer(const std::string& status, const std::string& body,
                                   const std::string& extraHeaders)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void ScriptedServer::Run()
{
    for (;;) {
        pollfd entries[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) continue;
        if (entries[1].revents) return;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::string head = ReadHead(fd);
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
        const std::string reply = script_(head);
        // Without a delay the step is the whole reply; send may take less, hence the loop.
        const size_t step = byteDelay_.count() > 0 ? 1 : reply.size();
        for (size_t sent = 0; sent < reply.size();) {
            if (byteDelay_.count() > 0) {
                pollfd stop{stopPipe_[0], POLLIN, 0};
                // The pause doubles as a check for the stop byte.
                if (poll(&stop, 1, static_cast<int>(byteDelay_.count())) != 0) break;
            }
            const ssize_t n = send(fd, reply.data() + sent, std::min(step, reply.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        char drain[512];
        for (bool open = hold_; open;) {
            pollfd waits[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            open = poll(waits, 2, -1) > 0 && !waits[1].revents && read(fd, drain, sizeof drain) > 0;
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}

SilentListener::SilentListener() { fd_ = ListenOnLoopback(&port_); }

SilentListener::~SilentListener() { close(fd_); }

int UnusedPort()
{
    int port = 0;
    // Nothing keeps the port reserved after the close.
    close(ListenOnLoopback(&port));
    return port;
}
