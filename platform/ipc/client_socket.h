#pragma once
// The sending side of one exchange: connect to an endpoint's socket, write a frame, read the
// reply, each bounded by a deadline.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::ipc::client {

using Clock = std::chrono::steady_clock;

enum class ConnectError { None, Stale, Busy, Failed };

// A connected socket to a listener of the same user, or -1 with the reason (Stale: nobody
// listens there any more; Busy: its owner has not accepted the connections already waiting).
int Connect(const std::string& path, Clock::time_point deadline, ConnectError& error);
bool WriteAll(int fd, std::span<const uint8_t> bytes, Clock::time_point deadline);
std::optional<int64_t> ReadReply(int fd, Clock::time_point deadline);

// Only processes of the same user may talk to each other.
bool PeerIsSameUser(int fd);

}  // namespace platform::ipc::client
