#pragma once
// The account token cipher shared with the phone: RC4 keyed with the first five bytes of
// MD5(passphrase) followed by eleven zero bytes, a fresh keystream for every text, written as
// upper-case hexadecimal.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

class TokenCodec {
public:
    explicit TokenCodec(std::string_view passphrase);

    // The longest plain text the phone encodes (it refuses longer ones).
    static constexpr size_t kMaxPlainLength = 100;

    // Nothing for a text over kMaxPlainLength bytes.
    std::optional<std::string> Encode(std::string_view plain) const;
    // Nothing unless hex is an even number of hexadecimal digits (either case) standing for at most
    // kMaxPlainLength bytes.
    std::optional<std::string> Decode(std::string_view hex) const;

private:
    std::string Crypt(std::string_view bytes) const;
    std::array<uint8_t, 16> key_{};
};

}  // namespace service
