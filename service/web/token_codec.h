#pragma once
// The account token cipher shared with the phone, in both directions. The cipher itself is the
// phone's (TokenKey: RC4 keyed from MD5(passphrase), upper-case hexadecimal), so both sides
// cannot drift apart.
#include <optional>
#include <string>
#include <string_view>

#include "token/token_key.h"

namespace service {

class TokenCodec {
public:
    explicit TokenCodec(std::string_view passphrase);

    // The longest plain text the phone encodes (it refuses longer ones).
    static constexpr size_t kMaxPlainLength = TokenKey::kMaxPlainLength;

    // Nothing for a text over kMaxPlainLength bytes.
    std::optional<std::string> Encode(std::string_view plain) const;
    // Nothing unless hex is an even number of hexadecimal digits (either case) standing for at most
    // kMaxPlainLength bytes.
    std::optional<std::string> Decode(std::string_view hex) const;

private:
    TokenKey key_;
};

}  // namespace service
