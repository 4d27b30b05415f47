/*
 * Turns the request token into its five fields and back through TokenCodec, and derives the short
 * key check the phone compares.
 */
#include "account_token.h"

#include <vector>

namespace service {

std::optional<AccountToken> DecodeAccountToken(const TokenCodec& codec, std::string_view hex)
{
    const auto plain = codec.Decode(hex);
    if (!plain) return std::nullopt;
    // Starting from one empty field, every comma opens another, so "7,1,,," gives five fields with
    // the last three empty and still passes.
    std::vector<std::string> fields(1);
    for (char c : *plain) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return std::nullopt;
        if (c == ',')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    if (fields.size() != 5 || fields[0].empty() || fields[1].empty()) return std::nullopt;
    return AccountToken{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

std::optional<std::string> EncodeAccountToken(const TokenCodec& codec, const AccountToken& token)
{
    return codec.Encode(token.account + "," + token.pin + "," + token.version + "," +
                        token.localAddress + "," + token.language);
}

std::string KeyCheckOf(std::string_view account)
{
    // Account 12345 gives 45; one of two characters or fewer is returned whole.
    return std::string(account.substr(account.size() > 2 ? account.size() - 2 : 0));
}

}  // namespace service
