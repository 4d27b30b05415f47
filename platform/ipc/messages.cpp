/*
 * Finds endpoints and delivers messages to them. Searches walk the directory listing and probe
 * each candidate with IsLive; sends and posts both go through Deliver, which tries the calling
 * thread's own endpoints first and otherwise opens a fresh connection for a single frame. Dead
 * sockets are unlinked whenever a probe or delivery runs into one, so the folder is tidied as a
 * side effect.
 */
#include <unistd.h>

#include "ipc/client_socket.h"
#include "ipc/endpoint_directory.h"
#include "ipc/frame.h"
#include "ipc/ipc.h"
#include "ipc/local_endpoints.h"

namespace platform::ipc {
namespace {

using Clock = std::chrono::steady_clock;

// Posting waits only for the frame to be handed over, never for the receiver's handler.
constexpr int kPostTimeoutMs = 500;
constexpr int kProbeTimeoutMs = 500;

// Whether an endpoint still answers; the socket of a dead process is removed on the way.
bool IsLive(const directory::Entry& entry) {
    // For a handle of this process the registry decides, without a connection.
    if (directory::OwnerOf(entry.handle) == getpid()) {
        // Ours but unknown: left by an earlier process that had the same id.
        if (local::IsAlive(entry.handle)) return true;
        unlink(entry.path.c_str());
        return false;
    }
    client::ConnectError error;
    // The kernel completes a connection once it is queued, before the owner accepts it, so a
    // program busy elsewhere still counts as live.
    const int fd = client::Connect(entry.path, Clock::now() + std::chrono::milliseconds(kProbeTimeoutMs), error);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (error == client::ConnectError::Stale) unlink(entry.path.c_str());
    return error == client::ConnectError::Busy;  // there, only slow to answer
}

std::optional<int64_t> Deliver(WindowHandle to, frame::Kind kind, const Message& message, int timeoutMs) {
    if (to == 0) return std::nullopt;
    std::optional<int64_t> direct;
    // A direct call runs the handler to its end; timeoutMs does not apply to it.
    if (kind == frame::Kind::Send && local::SendOnThisThread(to, message, direct)) return direct;
    if (kind == frame::Kind::Post && local::PostOnThisThread(to, message)) return 0;

    const std::string path = directory::PathOf(to);
    if (path.empty()) return std::nullopt;
    // Zero or a negative time-out becomes 1 ms, so it still allows a brief attempt rather than
    // waiting without limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 1));
    client::ConnectError error;
    const int fd = client::Connect(path, deadline, error);
    if (fd < 0) {
        if (error == client::ConnectError::Stale) unlink(path.c_str());
        return std::nullopt;
    }
    std::optional<int64_t> result;
    if (client::WriteAll(fd, frame::EncodeMessage(kind, message), deadline)) {
        // For a post, 0 just marks that the whole frame was written; PostMessage looks at whether
        // there is a value, not at the number.
        result = kind == frame::Kind::Send ? client::ReadReply(fd, deadline) : std::optional<int64_t>(0);
    }
    close(fd);
    return result;
}

}  // namespace

WindowHandle FindWindow(std::string_view className) {
    for (const auto& entry : directory::List()) {
        // The cheap name comparison comes first, so sockets of other classes are not probed.
        if (directory::SameClass(entry.className, className) && IsLive(entry)) return entry.handle;
    }
    return 0;
}

std::vector<WindowHandle> AllWindows() {
    std::vector<WindowHandle> handles;
    for (const auto& entry : directory::List()) {
        if (IsLive(entry)) handles.push_back(entry.handle);
    }
    return handles;
}

std::optional<int64_t> SendMessage(WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam,
                                   int timeoutMs) {
    return Deliver(to, frame::Kind::Send, Message{message, wParam, lParam, 0, {}, 0}, timeoutMs);
}

std::optional<int64_t> SendCopyData(WindowHandle to, WindowHandle from, uint64_t copyDataId,
                                    const std::vector<uint8_t>& data, int timeoutMs) {
    // Checked before encoding, because EncodeMessage does not limit the size and the receiver
    // would refuse the frame.
    if (data.size() > kMaxCopyData) return std::nullopt;
    // The sending window travels twice, as wParam, where WM_COPYDATA handlers expect it, and as
    // sender.
    return Deliver(to, frame::Kind::Send, Message{kWmCopyData, from, 0, copyDataId, data, from}, timeoutMs);
}

bool PostMessage(WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam) {
    return Deliver(to, frame::Kind::Post, Message{message, wParam, lParam, 0, {}, 0}, kPostTimeoutMs).has_value();
}

void BroadcastMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // One failed post does not stop the rest.
    for (WindowHandle handle : AllWindows()) PostMessage(handle, message, wParam, lParam);
}

}  // namespace platform::ipc
