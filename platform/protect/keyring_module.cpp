// The keyring module: the protection key's text in the Secret Service.
#include "protect/keyring_module.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr auto kKeyringTimeout = std::chrono::seconds(3);
constexpr const char* kApplication = "Pelmora";

// Static, so the returned pointer stays valid for every call. The entry with the null name ends
// the attribute list, and without flags libsecret matches the schema name along with the
// attributes.
const SecretSchema* KeySchema() {
    static const SecretSchema schema = {
        "org.zephlin.Pelmora.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Cancels a keyring call that does not finish in time, so a hung keyring never hangs the caller.
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new()), watcher_([this] {
        std::unique_lock lock(mutex_);
        // Returns false only when done_ is still unset after the three seconds. The predicate also
        // covers a call that finished before the watcher began to wait, so no wake-up is lost.
        if (!cv_.wait_for(lock, kKeyringTimeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        // The watcher must have ended before the unref, as it may still be cancelling the object.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* cancellable() const { return cancellable_; }
private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    // Declared last: the thread starts during construction and uses the members above it at once.
    std::thread watcher_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int pelmora_keyring_lookup(char* text, size_t size) {
    Deadline deadline;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(KeySchema(), deadline.cancellable(), &error,
                                                "application", kApplication, nullptr);
    // A call cut off by the deadline ends here with a cancellation error, which keeps it apart
    // from a null secret without error, meaning no entry.
    if (error) {
        g_error_free(error);
        return kPelmoraKeyringUnavailable;
    }
    if (!secret) return kPelmoraKeyringMissing;
    const size_t length = std::strlen(secret);
    // Strictly less leaves room for the NUL: with a size of 65, 64 characters fit and 65 do not.
    const bool fits = length < size;
    if (fits) std::memcpy(text, secret, length + 1);
    secret_password_free(secret);
    return fits ? kPelmoraKeyringFound : kPelmoraKeyringMissing;
}

extern "C" __attribute__((visibility("default"))) int pelmora_keyring_store(const char* text) {
    Deadline deadline;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        KeySchema(), SECRET_COLLECTION_DEFAULT, "Pelmora protection key", text,
        deadline.cancellable(), &error, "application", kApplication, nullptr);
    if (error) g_error_free(error);
    return stored ? 1 : 0;
}
