#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "ipc/client_socket.h"
#include "ipc/endpoint_directory.h"
#include "ipc/frame.h"
#include "ipc/ipc.h"
#include "ipc/local_endpoints.h"

namespace platform::ipc {
namespace {

constexpr int kBacklog = 64;
constexpr size_t kMaxConnections = 64;
// A connection that carries no frame is dropped after this long.
constexpr int kIdleTimeoutMs = 10000;
// A frame must be complete this long after its first byte, however the sender spreads its bytes:
// a peer that trickles them would otherwise hold its connection for ever.
constexpr int kFrameDeadlineMs = 3000;
// Bytes read from one connection per wake-up, so one busy peer cannot starve the window.
constexpr size_t kReadBudget = 4 * frame::kMaxFrame;

}  // namespace

struct WindowEndpoint::Impl {
    struct Connection {
        int fd = -1;
        std::vector<uint8_t> buffer;
        std::unique_ptr<QSocketNotifier> notifier;
        // Runs out kIdleTimeoutMs after the last complete frame (or the accept), or
        // kFrameDeadlineMs after the first byte of a frame still incomplete.
        std::unique_ptr<QTimer> deadline;
        bool inFrame = false;
        uint64_t frames = 0;  // complete frames read
        std::chrono::steady_clock::time_point lastActivity;  // accept or last complete frame
        uint64_t sequence = 0;      // accept order
        bool busy = false;          // its handler is running
        bool closeRequested = false;
    };

    WindowEndpoint* owner;
    std::string className;
    Handler handler;
    WindowHandle handle = 0;
    std::string path;
    int listenFd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::map<int, std::unique_ptr<Connection>> connections;
    uint64_t accepted = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::thread::id thread = std::this_thread::get_id();

    Impl(WindowEndpoint* owner, std::string className, Handler handler)
        : owner(owner), className(std::move(className)), handler(std::move(handler)) {}

    bool Listen();
    void AcceptPending(bool nested);
    void ServeConnection(int fd, bool nested);
    // False when serving them destroyed the endpoint.
    bool ServeOlderConnections(uint64_t sequence, bool nested);
    void CloseConnection(int fd);
    // Makes room for one more connection; false when every connection is in its handler.
    bool DropOldestIdleConnection();
    void RestartDeadline(Connection& connection);
    // False when the connection is to be closed.
    bool ServeFrames(Connection& connection, bool nested, const std::weak_ptr<bool>& guard);
    void AppendPollFds(std::vector<pollfd>& fds) const;

    int64_t Dispatch(const Message& message) {
        const Handler current = handler;  // the handler may destroy this endpoint
        return current ? current(message) : 0;
    }
};

namespace {

std::mutex registryMutex;
std::map<WindowHandle, WindowEndpoint::Impl*> registry;  // every endpoint of the process
thread_local std::vector<WindowEndpoint::Impl*> threadEndpoints;

WindowEndpoint::Impl* FindOnThisThread(WindowHandle handle) {
    for (auto* impl : threadEndpoints) {
        if (impl->handle == handle) return impl;
    }
    return nullptr;
}

}  // namespace

bool WindowEndpoint::Impl::Listen() {
    path = directory::SocketPath(handle, className);
    if (path.empty()) return false;
    // Bound and listening under a hidden name first, then renamed: a socket that can be found
    // always answers, so a refused connection reliably means a dead owner.
    const std::string hidden = path.substr(0, path.rfind('/') + 1) + ".b" + std::to_string(handle);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (hidden.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, hidden.data(), hidden.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unlink(hidden.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(hidden.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0 ||
        rename(hidden.c_str(), path.c_str()) != 0) {
        unlink(hidden.c_str());
        close(fd);
        return false;
    }
    listenFd = fd;
    listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(listenNotifier.get(), &QSocketNotifier::activated, owner, [this] { AcceptPending(false); });
    return true;
}

void WindowEndpoint::Impl::AcceptPending(bool nested) {
    while (true) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN: nothing more waiting; anything else: try again at the next wake-up
        }
        // Beyond the limit the connection idle longest makes way, so the newest sender (a
        // hand-over, say) always gets through, however many peers hold connections open.
        if (!client::PeerIsSameUser(fd) || (connections.size() >= kMaxConnections && !DropOldestIdleConnection())) {
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, owner,
                         [this, fd] { ServeConnection(fd, false); });
        connection->deadline = std::make_unique<QTimer>();
        connection->deadline->setSingleShot(true);
        QObject::connect(connection->deadline.get(), &QTimer::timeout, owner, [this, fd] { CloseConnection(fd); });
        RestartDeadline(*connection);
        connection->sequence = ++accepted;
        const uint64_t sequence = connection->sequence;
        connections.emplace(fd, std::move(connection));
        // A sender writes a whole frame before it connects again, so whatever the older
        // connections hold came first: serving them now keeps one sender's messages in order.
        const std::weak_ptr<bool> guard = alive;
        if (!ServeOlderConnections(sequence, nested)) return;
        ServeConnection(fd, nested);
        if (guard.expired()) return;
    }
}

bool WindowEndpoint::Impl::ServeOlderConnections(uint64_t sequence, bool nested) {
    std::vector<std::pair<uint64_t, int>> older;
    for (const auto& [fd, connection] : connections) {
        if (connection->sequence < sequence && !connection->busy) older.emplace_back(connection->sequence, fd);
    }
    std::sort(older.begin(), older.end());
    const std::weak_ptr<bool> guard = alive;
    for (const auto& [ignored, fd] : older) {
        ServeConnection(fd, nested);
        if (guard.expired()) return false;
    }
    return true;
}

void WindowEndpoint::Impl::CloseConnection(int fd) {
    auto it = connections.find(fd);
    if (it == connections.end()) return;
    if (it->second->busy) {
        it->second->closeRequested = true;
        return;
    }
    close(fd);
    connections.erase(it);
}

bool WindowEndpoint::Impl::DropOldestIdleConnection() {
    Connection* oldest = nullptr;
    for (const auto& [fd, connection] : connections) {
        if (connection->busy) continue;
        if (!oldest || connection->lastActivity < oldest->lastActivity) oldest = connection.get();
    }
    if (!oldest) return false;
    CloseConnection(oldest->fd);
    return true;
}

void WindowEndpoint::Impl::RestartDeadline(Connection& connection) {
    connection.inFrame = !connection.buffer.empty();
    if (!connection.inFrame) connection.lastActivity = std::chrono::steady_clock::now();
    connection.deadline->start(connection.inFrame ? kFrameDeadlineMs : kIdleTimeoutMs);
}

void WindowEndpoint::Impl::ServeConnection(int fd, bool nested) {
    auto it = connections.find(fd);
    if (it == connections.end() || it->second->busy) return;
    Connection& connection = *it->second;
    const std::weak_ptr<bool> guard = alive;
    size_t budget = kReadBudget;
    bool open = true;
    while (open && budget > 0) {
        uint8_t chunk[16 * 1024];
        const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, budget), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            open = false;  // the peer is done (or failed): nothing more can arrive
            break;
        }
        budget -= static_cast<size_t>(n);
        connection.buffer.insert(connection.buffer.end(), chunk, chunk + n);
        const uint64_t framesBefore = connection.frames;
        open = ServeFrames(connection, nested, guard);
        if (guard.expired()) return;
        // Only a completed frame or the first byte of a new one moves the deadline.
        if (open && (connection.frames != framesBefore || !connection.inFrame)) RestartDeadline(connection);
    }
    if (!open || connection.closeRequested) CloseConnection(fd);
}

bool WindowEndpoint::Impl::ServeFrames(Connection& connection, bool nested, const std::weak_ptr<bool>& guard) {
    while (connection.buffer.size() >= frame::kHeaderSize) {
        const auto header = frame::DecodeHeader(connection.buffer);
        if (!header || header->kind == frame::Kind::Reply) return false;  // garbage: drop the peer
        const size_t total = frame::kHeaderSize + header->bodySize;
        if (connection.buffer.size() < total) return true;
        auto message = frame::DecodeMessage(std::span(connection.buffer).subspan(frame::kHeaderSize, header->bodySize));
        connection.buffer.erase(connection.buffer.begin(), connection.buffer.begin() + static_cast<long>(total));
        ++connection.frames;
        if (!message) return false;
        if (header->kind == frame::Kind::Post && nested) {
            // Posted messages wait for the event loop, as they would on a window.
            QMetaObject::invokeMethod(owner, [this, m = std::move(*message)] { Dispatch(m); }, Qt::QueuedConnection);
            continue;
        }
        connection.busy = true;
        connection.notifier->setEnabled(false);
        const int64_t result = Dispatch(*message);
        if (guard.expired()) return false;
        connection.busy = false;
        connection.notifier->setEnabled(true);
        if (header->kind == frame::Kind::Send) {
            const auto reply = frame::EncodeReply(result);
            // A reply always fits the socket's buffer; a sender that gave up is simply gone.
            if (send(connection.fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
                static_cast<ssize_t>(reply.size())) {
                return false;
            }
        }
        if (connection.closeRequested) return false;
    }
    return true;
}

void WindowEndpoint::Impl::AppendPollFds(std::vector<pollfd>& fds) const {
    if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
    for (const auto& [fd, connection] : connections) {
        if (!connection->busy) fds.push_back({fd, POLLIN, 0});
    }
}

WindowEndpoint::WindowEndpoint(std::string className, Handler handler, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this, std::move(className), std::move(handler))) {
    impl_->handle = directory::NewHandle();
    // Known before its socket appears, so that a search from another thread never takes the
    // socket for one left by a dead process.
    {
        std::lock_guard lock(registryMutex);
        registry.emplace(impl_->handle, impl_.get());
    }
    if (!impl_->Listen()) {
        std::lock_guard lock(registryMutex);
        registry.erase(impl_->handle);
        return;
    }
    threadEndpoints.push_back(impl_.get());
}

WindowEndpoint::~WindowEndpoint() {
    if (impl_->listenFd < 0) return;
    unlink(impl_->path.c_str());
    {
        std::lock_guard lock(registryMutex);
        registry.erase(impl_->handle);
    }
    std::erase(threadEndpoints, impl_.get());
    impl_->listenNotifier.reset();
    close(impl_->listenFd);
    for (auto& [fd, connection] : impl_->connections) {
        connection->notifier.reset();
        close(fd);
    }
    impl_->connections.clear();
}

bool WindowEndpoint::isListening() const { return impl_->listenFd >= 0; }

WindowHandle WindowEndpoint::handle() const { return isListening() ? impl_->handle : 0; }

namespace local {

bool IsAlive(WindowHandle handle) {
    std::lock_guard lock(registryMutex);
    return registry.contains(handle);
}

bool SendOnThisThread(WindowHandle handle, const Message& message, std::optional<int64_t>& result) {
    WindowEndpoint::Impl* impl = FindOnThisThread(handle);
    if (!impl) return false;
    result = impl->Dispatch(message);
    return true;
}

bool PostOnThisThread(WindowHandle handle, const Message& message) {
    WindowEndpoint::Impl* impl = FindOnThisThread(handle);
    if (!impl) return false;
    QMetaObject::invokeMethod(impl->owner, [impl, message] { impl->Dispatch(message); }, Qt::QueuedConnection);
    return true;
}

bool WaitReadable(int fd, Clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        std::vector<pollfd> fds{{fd, POLLIN, 0}};
        for (const auto* impl : threadEndpoints) impl->AppendPollFds(fds);
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return false;
        if (fds[0].revents != 0) return true;
        // Serve one of this thread's endpoints, then look again: serving may change them all.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const auto owner = std::find_if(threadEndpoints.begin(), threadEndpoints.end(), [&](auto* impl) {
                return impl->listenFd == fds[i].fd || impl->connections.contains(fds[i].fd);
            });
            if (owner == threadEndpoints.end()) break;
            if ((*owner)->listenFd == fds[i].fd) (*owner)->AcceptPending(true);
            else (*owner)->ServeConnection(fds[i].fd, true);
            break;
        }
    }
}

}  // namespace local
}  // namespace platform::ipc
