#pragma once
// The account token every request carries in key=: "account,PIN,version,address,language",
// enciphered with the shared passphrase (TokenCodec).
#include <optional>
#include <string>
#include <string_view>

#include "token_codec.h"

namespace service {

struct AccountToken {
    std::string account;
    std::string pin;
    std::string version;       // "4.60.EN.000.500.004"
    std::string localAddress;  // the phone's IPv4 address, "0.0.0.0" when it knows none
    std::string language;      // "EN"
};

// Nothing unless the text deciphers to five printable, comma-separated fields with an account
// number and a PIN: a token made with another passphrase fails here.
std::optional<AccountToken> DecodeAccountToken(const TokenCodec& codec, std::string_view hex);
// The hexadecimal token the phone sends; nothing when the plain text is over 100 bytes.
std::optional<std::string> EncodeAccountToken(const TokenCodec& codec, const AccountToken& token);

// What the phone compares with its own account number: the last two characters.
std::string KeyCheckOf(std::string_view account);

}  // namespace service
