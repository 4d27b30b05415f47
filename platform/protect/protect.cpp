/*
 * Turns a secret into printable text and back with AES-256-GCM under the key from UserKey. Protect
 * joins a random nonce, the ciphertext and the digest into one blob and writes it as base64 behind
 * the tag. Unprotect undoes this and hands the blob to Open, which gives back a secret only if the
 * digest matches. Both directions set up their cipher through the same class, so key, nonce and
 * authenticated tag are applied alike.
 */
#include "protect/protect.h"

#include <nettle/base64.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>

#include <cstring>
#include <span>
#include <vector>

#include "protect/key_file.h"
#include "protect/user_key.h"

namespace platform::protect {
namespace {

constexpr std::string_view kTag = "PLMP1:";
constexpr size_t kNonceSize = GCM_IV_SIZE;  // 12
constexpr size_t kTagSize = GCM_DIGEST_SIZE;  // 16
// Protected settings are short; a bound keeps a corrupted value from costing much.
constexpr size_t kMaxSecret = 64 * 1024;

class Cipher {
public:
    // Nettle needs this order: key, nonce, authenticated data, and only then the text to encrypt
    // or decrypt.
    explicit Cipher(const Key& key, const uint8_t* nonce) {
        gcm_aes256_set_key(&ctx_, key.data());
        gcm_aes256_set_iv(&ctx_, kNonceSize, nonce);
        // The tag is authenticated too, so a text cannot be moved to another format version.
        gcm_aes256_update(&ctx_, kTag.size(), reinterpret_cast<const uint8_t*>(kTag.data()));
    }
    // The context holds the expanded key, so it is wiped on every way out of the scope.
    ~Cipher() { explicit_bzero(&ctx_, sizeof ctx_); }
    gcm_aes256_ctx* get() { return &ctx_; }
private:
    gcm_aes256_ctx ctx_{};
};

}  // namespace

bool IsProtectedForm(std::string_view text) { return text.starts_with(kTag); }

std::optional<std::string> Protect(std::string_view secret) {
    const auto key = UserKey();
    if (!key || secret.size() > kMaxSecret) return std::nullopt;
    // For a 5-byte secret the blob is 12 + 5 + 16 = 33 bytes, its base64 44 characters and the
    // whole text 50.
    std::vector<uint8_t> blob(kNonceSize + secret.size() + kTagSize);
    // Each call needs a fresh nonce: GCM loses its protection when one repeats under the same key.
    if (!RandomBytes(blob.data(), kNonceSize)) return std::nullopt;
    Cipher cipher(*key, blob.data());
    gcm_aes256_encrypt(cipher.get(), secret.size(), blob.data() + kNonceSize,
                       reinterpret_cast<const uint8_t*>(secret.data()));
    gcm_aes256_digest(cipher.get(), kTagSize, blob.data() + kNonceSize + secret.size());

    std::string text(kTag);
    text.resize(kTag.size() + BASE64_ENCODE_RAW_LENGTH(blob.size()));
    base64_encode_raw(text.data() + kTag.size(), blob.size(), blob.data());
    return text;
}

namespace {

std::optional<std::string> Open(const Key& key, std::span<const uint8_t> blob) {
    // The blob must hold at least 28 bytes or the subtraction wraps round; Unprotect checks this
    // first. Exactly 28 means an empty secret.
    const size_t secretSize = blob.size() - kNonceSize - kTagSize;
    std::string secret(secretSize, '\0');
    Cipher cipher(key, blob.data());
    gcm_aes256_decrypt(cipher.get(), secretSize, reinterpret_cast<uint8_t*>(secret.data()),
                       blob.data() + kNonceSize);
    uint8_t digest[kTagSize];
    gcm_aes256_digest(cipher.get(), kTagSize, digest);
    // The text is decrypted before it is verified, so a mismatch wipes it instead of returning it.
    if (!memeql_sec(digest, blob.data() + kNonceSize + secretSize, kTagSize)) {
        explicit_bzero(secret.data(), secret.size());
        return std::nullopt;
    }
    return secret;
}

}  // namespace

std::optional<std::string> Unprotect(std::string_view text) {
    if (!IsProtectedForm(text)) return std::nullopt;
    const std::string_view encoded = text.substr(kTag.size());
    if (encoded.size() > BASE64_ENCODE_RAW_LENGTH(kMaxSecret + kNonceSize + kTagSize)) return std::nullopt;
    std::vector<uint8_t> blob(BASE64_DECODE_LENGTH(encoded.size()));
    // Goes in as the room available and comes out as the bytes decoded, which padding can make
    // fewer: 40 characters reserve 30 bytes but may yield 29.
    size_t blobSize = blob.size();
    base64_decode_ctx decoder;
    base64_decode_init(&decoder);
    if (!base64_decode_update(&decoder, &blobSize, blob.data(), encoded.size(), encoded.data()) ||
        !base64_decode_final(&decoder) || blobSize < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    blob.resize(blobSize);
    const auto key = UserKey();
    if (!key) return std::nullopt;
    if (auto secret = Open(*key, blob)) return secret;
    // Protected in a session whose keyring did not answer: under the key file's key.
    const auto fileKey = ReadKeyFile(KeyFilePath());
    // An equal key would only fail again, so the second try is made just for a different one.
    return fileKey && *fileKey != *key ? Open(*fileKey, blob) : std::nullopt;
}

}  // namespace platform::protect
