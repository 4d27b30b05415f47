#include "protect/keyring.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <nettle/base64.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform::protect {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr auto kKeyringTimeout = std::chrono::seconds(3);

const SecretSchema* KeySchema() {
    static const SecretSchema schema = {
        "org.zephlin.Pelmora.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}
constexpr const char* kApplication = "Pelmora";

// Tries one "unix:path=..." or "unix:abstract=..." address without blocking for long.
bool UnixAddressAccepts(std::string_view address) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    socklen_t length = 0;
    auto value = [&](std::string_view key) -> std::string_view {
        const size_t at = address.find(key);
        if (at == std::string_view::npos) return {};
        std::string_view rest = address.substr(at + key.size());
        return rest.substr(0, rest.find(','));
    };
    if (auto path = value("path="); !path.empty()) {
        if (path.size() >= sizeof sa.sun_path) return false;
        std::memcpy(sa.sun_path, path.data(), path.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    } else if (auto name = value("abstract="); !name.empty()) {
        if (name.size() + 1 >= sizeof sa.sun_path) return false;
        std::memcpy(sa.sun_path + 1, name.data(), name.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    } else {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&sa), length) == 0;
    if (!accepted && errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        accepted = poll(&p, 1, kConnectTimeoutMs) == 1 &&
                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return accepted;
}

// Cancels a keyring call that does not finish in time, so a hung keyring never hangs the caller.
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new()), watcher_([this] {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, kKeyringTimeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* cancellable() const { return cancellable_; }
private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace

bool SessionBusReachable() {
    const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses || !*addresses) return false;  // never let the bus library autolaunch one
    std::string_view rest(addresses);
    while (!rest.empty()) {
        const std::string_view address = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), address.size() + 1));
        if (address.starts_with("unix:")) {
            if (UnixAddressAccepts(address)) return true;
        } else if (!address.empty()) {
            return true;  // another transport: left to the bus library and the deadline
        }
    }
    return false;
}

KeyringResult LookupKeyringKey(Key& key) {
    Deadline deadline;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(KeySchema(), deadline.cancellable(), &error,
                                                "application", kApplication, nullptr);
    if (error) {
        g_error_free(error);
        return KeyringResult::Unavailable;
    }
    if (!secret) return KeyringResult::Missing;
    const size_t length = std::strlen(secret);
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    uint8_t decoded[BASE64_DECODE_LENGTH(64)];
    size_t decodedLength = sizeof decoded;
    const bool ok = length <= 64 &&
                    base64_decode_update(&ctx, &decodedLength, decoded, length, secret) &&
                    base64_decode_final(&ctx) && decodedLength == key.size();
    if (ok) std::memcpy(key.data(), decoded, key.size());
    explicit_bzero(decoded, sizeof decoded);
    secret_password_free(secret);
    // A value that is not a key of ours counts as no key: the caller stores one in its place.
    return ok ? KeyringResult::Found : KeyringResult::Missing;
}

bool StoreKeyringKey(const Key& key) {
    char text[BASE64_ENCODE_RAW_LENGTH(32) + 1];
    base64_encode_raw(text, key.size(), key.data());
    text[sizeof text - 1] = '\0';
    Deadline deadline;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        KeySchema(), SECRET_COLLECTION_DEFAULT, "Pelmora protection key", text,
        deadline.cancellable(), &error, "application", kApplication, nullptr);
    explicit_bzero(text, sizeof text);
    if (error) g_error_free(error);
    return stored;
}

}  // namespace platform::protect
