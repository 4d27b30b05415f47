/*
 * Looks up and stores the protection key in the desktop keyring through a separately loaded
 * module, and tells whether a session bus can be reached. The module is bound once, on first use,
 * and both operations share that binding. Keys cross the module boundary as base64 text and are
 * wiped from the local buffers afterwards. SessionBusReachable is a separate probe that neither
 * the lookup nor the store runs, so a caller that wants it must call it first.
 */
#include "protect/keyring.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <nettle/base64.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "module/program_module.h"
#include "protect/keyring_module.h"

namespace platform::protect {
namespace {

constexpr int kConnectTimeoutMs = 500;

struct KeyringModule {
    decltype(&pelmora_keyring_lookup) lookup = nullptr;
    decltype(&pelmora_keyring_store) store = nullptr;
};

// Opened at the first keyring call, never at start: only a session with a bus makes one. Without
// the module the keyring counts as unavailable and the key file serves.
const KeyringModule& Keyring() {
    // A function-local static is initialised once, even with several threads calling. A failed
    // attempt is kept too, so the module is not tried again in this process.
    static const KeyringModule module = [] {
        KeyringModule bound;
        if (void* handle = OpenProgramModule(kKeyringModuleName, RTLD_NOW | RTLD_LOCAL)) {
            bound.lookup = reinterpret_cast<decltype(bound.lookup)>(dlsym(handle, kKeyringLookupName));
            bound.store = reinterpret_cast<decltype(bound.store)>(dlsym(handle, kKeyringStoreName));
        }
        // Both functions or neither: a module lacking one symbol counts as unavailable, so callers
        // need to test only the pointer they use.
        if (!bound.lookup || !bound.store) bound = {};
        return bound;
    }();
    return module;
}

// Tries one "unix:path=..." or "unix:abstract=..." address without blocking for long.
bool UnixAddressAccepts(std::string_view address) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    socklen_t length = 0;
    // Returns the text after the key up to the next comma: "unix:path=/run/bus,guid=1" with
    // "path=" gives "/run/bus". An absent key gives an empty view.
    auto value = [&](std::string_view key) -> std::string_view {
        const size_t at = address.find(key);
        if (at == std::string_view::npos) return {};
        std::string_view rest = address.substr(at + key.size());
        return rest.substr(0, rest.find(','));
    };
    if (auto path = value("path="); !path.empty()) {
        // Leaves room for the terminating zero, which the zeroed structure already holds and the
        // length below includes.
        if (path.size() >= sizeof sa.sun_path) return false;
        std::memcpy(sa.sun_path, path.data(), path.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    } else if (auto name = value("abstract="); !name.empty()) {
        if (name.size() + 1 >= sizeof sa.sun_path) return false;
        // An abstract name follows a leading zero byte and has no terminator. The length must be
        // exact, since further zeros would count as part of the name: 5 characters make 1 + 5
        // bytes.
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

}  // namespace

bool SessionBusReachable() {
    const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses || !*addresses) return false;  // never let the bus library autolaunch one
    std::string_view rest(addresses);
    while (!rest.empty()) {
        const std::string_view address = rest.substr(0, rest.find(';'));
        // Also drops the semicolon; the last address has none, so the minimum keeps the removal
        // within the view.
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
    const KeyringModule& keyring = Keyring();
    if (!keyring.lookup) return KeyringResult::Unavailable;
    // Room for 64 characters and a terminator; the base64 form of a 32-byte key needs 44.
    char secret[65];
    const int status = keyring.lookup(secret, sizeof secret);
    if (status == kPelmoraKeyringUnavailable) return KeyringResult::Unavailable;
    if (status != kPelmoraKeyringFound) return KeyringResult::Missing;
    const size_t length = std::strlen(secret);
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    uint8_t decoded[BASE64_DECODE_LENGTH(64)];
    size_t decodedLength = sizeof decoded;
    const bool ok = base64_decode_update(&ctx, &decodedLength, decoded, length, secret) &&
                    base64_decode_final(&ctx) && decodedLength == key.size();
    // The caller's key changes only when the whole text decoded to exactly the key's size.
    if (ok) std::memcpy(key.data(), decoded, key.size());
    explicit_bzero(decoded, sizeof decoded);
    explicit_bzero(secret, sizeof secret);
    // A value that is not a key of ours counts as no key: the caller stores one in its place.
    return ok ? KeyringResult::Found : KeyringResult::Missing;
}

bool StoreKeyringKey(const Key& key) {
    const KeyringModule& keyring = Keyring();
    if (!keyring.store) return false;
    // 32 bytes encode to 44 characters, and the extra one is for the terminator, which
    // base64_encode_raw does not write.
    char text[BASE64_ENCODE_RAW_LENGTH(32) + 1];
    base64_encode_raw(text, key.size(), key.data());
    text[sizeof text - 1] = '\0';
    const bool stored = keyring.store(text) != 0;
    explicit_bzero(text, sizeof text);
    return stored;
}

}  // namespace platform::protect
