// The token cipher against vectors computed independently (Python hashlib MD5 and a textbook RC4):
// key = MD5(passphrase)[0..5) followed by eleven zero bytes.
#include <gtest/gtest.h>

#include "account_token.h"
#include "token_codec.h"

namespace {

// Checks the phone's token format in two layers: TokenCodec turns text into hexadecimal cipher
// text and back, and DecodeAccountToken splits the deciphered text into five fields and refuses
// anything else. The same plain text under two passphrases serves both, the second vector being
// noise to a codec made with the first.
constexpr const char* kPlain = "123456789012,4321,4.60.EN.000.500.004,127.0.0.1,EN";

struct Vector {
    const char* passphrase;
    const char* cipher;
};

constexpr Vector kVectors[] = {
    {"zeph4601",
     "5D42788AFDF0C4CB351506E3D76C4D39B4F6224E5872B372E14880CB9F0EF705DDC6D84FE3669412E0B77B8D1DB3"
     "259F1C74"},
    {"TestPass",
     "647A816D221A01A08F2BED76B202AAB0934D4F079D9AFD89FCE48043941416654DF1049735B7BC656C79F04FBD32"
     "CF9C8F91"},
};

TEST(TokenCodec, MatchesIndependentVectorsBothWays)
{
    for (const Vector& v : kVectors) {
        const service::TokenCodec codec(v.passphrase);
        EXPECT_EQ(codec.Encode(kPlain), v.cipher) << v.passphrase;
        EXPECT_EQ(codec.Decode(v.cipher), kPlain) << v.passphrase;
        // The phone writes upper case; lower case reads the same.
        std::string lower = v.cipher;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(codec.Decode(lower), kPlain) << v.passphrase;
    }
}

TEST(TokenCodec, EveryEncodingStartsAFreshKeystream)
{
    const service::TokenCodec codec("zeph4601");
    EXPECT_EQ(codec.Encode(kPlain), codec.Encode(kPlain));
    // RC4 works byte by byte from the start of its keystream, so two characters must give the
    // first four digits of the longer cipher text.
    EXPECT_EQ(codec.Encode("12"), std::string(kVectors[0].cipher).substr(0, 4));
}

TEST(TokenCodec, LengthLimitsOfThePhone)
{
    const service::TokenCodec codec("zeph4601");
    // Each character becomes two digits, so the limit of 100 characters is 200 digits when
    // decoding.
    EXPECT_EQ(codec.Encode(std::string(100, 'x'))->size(), 200u);
    EXPECT_FALSE(codec.Encode(std::string(101, 'x')));
    // Any even run of digits within the limit decodes, to noise if need be; rejecting noise is
    // left to DecodeAccountToken.
    EXPECT_TRUE(codec.Decode(std::string(200, 'A')));
    EXPECT_FALSE(codec.Decode(std::string(202, 'A')));
    EXPECT_FALSE(codec.Decode("ABC"));   // odd length
    EXPECT_FALSE(codec.Decode("ABZZ"));  // not hexadecimal
}

TEST(AccountToken, OnlyFiveFieldsWithAccountAndPinDecode)
{
    const service::TokenCodec codec("zeph4601");
    const auto token = service::DecodeAccountToken(codec, kVectors[0].cipher);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->account, "123456789012");
    EXPECT_EQ(token->pin, "4321");
    EXPECT_EQ(token->version, "4.60.EN.000.500.004");
    EXPECT_EQ(token->localAddress, "127.0.0.1");
    EXPECT_EQ(token->language, "EN");

    // Another passphrase deciphers to noise.
    EXPECT_FALSE(service::DecodeAccountToken(codec, kVectors[1].cipher));
    // In order: nothing, two fields, no account, no PIN, six fields, and a control character in
    // the account.
    for (const char* plain :
         {"", "123,4321", ",4321,v,a,EN", "123,,v,a,EN", "1,2,3,4,5,6", "123\x01,4321,v,a,EN"})
        EXPECT_FALSE(service::DecodeAccountToken(codec, *codec.Encode(plain))) << plain;
    // The key check is the last two characters, or the whole account if it is shorter.
    EXPECT_EQ(service::KeyCheckOf("123456789012"), "12");
    EXPECT_EQ(service::KeyCheckOf("7"), "7");
}

}  // namespace
