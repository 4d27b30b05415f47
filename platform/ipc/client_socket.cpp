/*
 * Carries the sending side of an exchange over a blocking Unix stream socket. Connect opens it and
 * checks the peer's user, WriteAll pushes the frame out and ReadReply collects the answer; one
 * absolute deadline can span all three. The send time-out bounds connecting and writing, while
 * reading waits in WaitReadable, which also serves this thread's own endpoints. The caller closes
 * the descriptor that Connect returns.
 */
#include "ipc/client_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ipc/frame.h"
#include "ipc/local_endpoints.h"

namespace platform::ipc::client {
namespace {

// Connect and write block at most this long (the kernel honours the send time-out for both).
bool SetSendTimeout(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // A zero timeval would mean no time-out at all, so a deadline already reached fails here.
    if (left.count() <= 0) return false;
    timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

}  // namespace

bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}

int Connect(const std::string& path, Clock::time_point deadline, ConnectError& error) {
    error = ConnectError::Failed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path is refused, so the zeroed array keeps its terminating null.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!SetSendTimeout(fd, deadline)) {
        close(fd);
        return -1;
    }
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR && Clock::now() < deadline && SetSendTimeout(fd, deadline));
    if (result != 0) {
        // Callers unlink the path on Stale, so it is kept for errors that show no listener; EAGAIN
        // means the backlog stayed full.
        if (errno == ECONNREFUSED || errno == ENOENT) error = ConnectError::Stale;
        if (errno == EAGAIN) error = ConnectError::Busy;
        close(fd);
        return -1;
    }
    if (!PeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    error = ConnectError::None;
    return fd;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!SetSendTimeout(fd, deadline)) return false;
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

std::optional<int64_t> ReadReply(int fd, Clock::time_point deadline) {
    std::vector<uint8_t> buffer;
    while (true) {
        // DecodeHeader also gives nothing for a buffer that is merely short, so the size test
        // tells that from a bad header. A whole reply is 12 + 8 = 20 bytes.
        if (auto header = frame::DecodeHeader(buffer); buffer.size() >= frame::kHeaderSize) {
            if (!header || header->kind != frame::Kind::Reply || header->bodySize != 8) return std::nullopt;
            if (buffer.size() >= frame::kHeaderSize + header->bodySize) {
                return frame::DecodeReply(std::span(buffer).subspan(frame::kHeaderSize, header->bodySize));
            }
        }
        if (!local::WaitReadable(fd, deadline)) return std::nullopt;
        uint8_t chunk[64];
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;  // the receiver dropped the message or went away
        buffer.insert(buffer.end(), chunk, chunk + n);
    }
}

}  // namespace platform::ipc::client
