/*
 * Converts account tokens between plain text and hexadecimal cipher text with the phone's own key
 * class. The key is set once in the constructor; Decode undoes the hexadecimal form itself before
 * it applies the cipher.
 */
#include "token_codec.h"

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
    key_.Init(passphrase);
}

std::optional<std::string> TokenCodec::Encode(std::string_view plain) const
{
    std::string text(plain);
    if (!key_.Encode(text)) return std::nullopt;
    return text;
}

std::optional<std::string> TokenCodec::Decode(std::string_view hex) const
{
    // Checked before the buffer is made, so its size is bounded. An empty text passes.
    if (hex.size() % 2 != 0 || hex.size() > kMaxPlainLength * 2) return std::nullopt;
    std::string cipher(hex.size() / 2, '\0');
    for (size_t i = 0; i < cipher.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4a" gives 4 << 4 | 10, which is 0x4A.
        cipher[i] = static_cast<char>(high << 4 | low);
    }
    return key_.Crypt(cipher);
}

}  // namespace service
