/*
 * Finds or creates the user's key and remembers it for the process. UserKey asks the keyring when
 * a session bus is reachable and turns to the key file when that yields nothing. RandomBytes
 * supplies new keys here and nonces elsewhere.
 */
#include "protect/user_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "protect/key_file.h"
#include "protect/keyring.h"

namespace platform::protect {
namespace {

std::optional<Key> RandomKey() {
    Key key{};
    return RandomBytes(key.data(), key.size()) ? std::optional<Key>(key) : std::nullopt;
}

std::optional<Key> FileKey(const std::string& path) {
    if (auto key = ReadKeyFile(path)) return key;
    auto fresh = RandomKey();
    return fresh ? CreateKeyFile(path, *fresh) : std::nullopt;
}

// Keyring first; a key file left from a session without keyring is carried over, so what it
// protected stays readable.
std::optional<Key> KeyringKey(const std::string& path) {
    Key key{};
    switch (LookupKeyringKey(key)) {
    case KeyringResult::Found:
        return key;
    case KeyringResult::Unavailable:
        return std::nullopt;
    case KeyringResult::Missing:
        break;
    }
    auto candidate = ReadKeyFile(path);
    if (!candidate) candidate = RandomKey();
    // A key that could not be stored is not returned, since a random one would be lost with the
    // process; UserKey then goes on to the key file.
    if (candidate && StoreKeyringKey(*candidate)) return candidate;
    return std::nullopt;
}

}  // namespace

bool RandomBytes(uint8_t* data, size_t size) {
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the
        // loop.
        const ssize_t n = getrandom(data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<Key> UserKey() {
    static std::mutex mutex;
    static std::string cachedLocation;
    static Key cachedKey{};
    const bool bus = SessionBusReachable();
    const std::string path = KeyFilePath();
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string location = (bus ? std::string("keyring ") + address + " " : std::string("file ")) + path;

    // Held while the key is loaded too, so two threads cannot each create one.
    std::lock_guard lock(mutex);
    // The location is never empty, so the zeroed initial key cannot match. A bus that appears or a
    // changed path gives another location and a new load.
    if (location == cachedLocation) return cachedKey;
    std::optional<Key> key = bus ? KeyringKey(path) : std::nullopt;
    if (!key) key = FileKey(path);
    // A failure is not remembered; the next call tries again.
    if (key) {
        cachedLocation = location;
        cachedKey = *key;
    }
    return key;
}

}  // namespace platform::protect
