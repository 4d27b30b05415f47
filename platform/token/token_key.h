#pragma once
// The account-token cipher shared with the calling service: RC4 keyed with the first five bytes
// of MD5(passphrase) followed by eleven zero bytes (the 40-bit key the original cryptographic
// provider derives), a fresh keystream for every text, written as upper-case hexadecimal.
// The phone and the local service both use this one implementation.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TokenKey {
public:
    // The longest plain text that is encoded; longer ones are refused.
    static constexpr size_t kMaxPlainLength = 100;

    // Derives the key from the passphrase. 0 on success; the codes 1 to 4 of the original
    // provider (no context, hash creation, hashing, key derivation) cannot occur with nettle.
    int Init(std::string_view passphrase);
    // Forgets the key; afterwards every encoding fails.
    void Release();
    bool IsReady() const { return ready_.load(std::memory_order_acquire); }

    // Enciphers text in place and replaces it by its hexadecimal form. False, leaving text
    // empty, when it is over kMaxPlainLength bytes or there is no key.
    bool Encode(std::string& text) const;
    // RC4 over bytes from a fresh keystream (its own inverse); empty without a key.
    std::string Crypt(std::string_view bytes) const;

private:
    std::array<uint8_t, 16> key_{};
    std::atomic<bool> ready_{false};
};
