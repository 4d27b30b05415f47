/*
 * Turns short texts into hexadecimal RC4 ciphertext under a key made from a passphrase. Init has
 * to run first: Crypt and Encode give nothing until it sets the ready flag, which Release clears.
 */
#include "token/token_key.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

int TokenKey::Init(std::string_view passphrase)
{
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passphrase.size(), reinterpret_cast<const uint8_t*>(passphrase.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    key_.fill(0);
    for (size_t i = 0; i < 5; ++i)
        key_[i] = digest[i];
    // Stored last; paired with the acquire in IsReady, it lets a thread that sees the flag see the
    // key bytes too.
    ready_.store(true, std::memory_order_release);
    return 0;
}

void TokenKey::Release()
{
    ready_.store(false, std::memory_order_release);
}

std::string TokenKey::Crypt(std::string_view bytes) const
{
    if (!IsReady()) return {};
    arcfour_ctx rc4;
    // All 16 bytes go in, zeros included, because RC4's key setup depends on the length.
    arcfour_set_key(&rc4, key_.size(), key_.data());
    std::string out(bytes.size(), '\0');
    arcfour_crypt(&rc4, bytes.size(), reinterpret_cast<uint8_t*>(out.data()),
                  reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

bool TokenKey::Encode(std::string& text) const
{
    if (text.size() > kMaxPlainLength || !IsReady()) {
        text.clear();
        return false;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string cipher = Crypt(text);
    text.clear();
    text.reserve(cipher.size() * 2);
    for (unsigned char c : cipher) {
        // High half first: byte 0x3A becomes "3A".
        text.push_back(kDigits[c >> 4]);
        text.push_back(kDigits[c & 0x0F]);
    }
    return true;
}
