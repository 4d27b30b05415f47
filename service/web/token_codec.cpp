#include "token_codec.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

namespace service {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

TokenCodec::TokenCodec(std::string_view passphrase)
{
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passphrase.size(), reinterpret_cast<const uint8_t*>(passphrase.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    // A 40-bit RC4 key as the phone's cryptographic provider derives it: five digest bytes, the
    // rest of the 128-bit key zero.
    for (size_t i = 0; i < 5; ++i)
        key_[i] = digest[i];
}

std::string TokenCodec::Crypt(std::string_view bytes) const
{
    arcfour_ctx rc4;
    arcfour_set_key(&rc4, key_.size(), key_.data());
    std::string out(bytes.size(), '\0');
    arcfour_crypt(&rc4, bytes.size(), reinterpret_cast<uint8_t*>(out.data()),
                  reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::optional<std::string> TokenCodec::Encode(std::string_view plain) const
{
    if (plain.size() > kMaxPlainLength) return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string cipher = Crypt(plain);
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (unsigned char c : cipher) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 0x0F]);
    }
    return hex;
}

std::optional<std::string> TokenCodec::Decode(std::string_view hex) const
{
    if (hex.size() % 2 != 0 || hex.size() > kMaxPlainLength * 2) return std::nullopt;
    std::string cipher(hex.size() / 2, '\0');
    for (size_t i = 0; i < cipher.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        cipher[i] = static_cast<char>(high << 4 | low);
    }
    return Crypt(cipher);
}

}  // namespace service
