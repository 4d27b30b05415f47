// The account-token cipher against vectors computed independently (Python's hashlib MD5 and a
// textbook RC4 with the key MD5(passphrase)[0..5) followed by eleven zero bytes).
#include <gtest/gtest.h>

#include "service/account_token.h"
#include "service/service_host.h"
#include "service/service_state.h"
#include "token/token_key.h"

namespace {

// Follows the token from cipher to finished field. TokenKey needs Init before Encode, which
// replaces the text by upper-case hex in place, two digits per byte, and empties it on failure.
// BuildAccountToken joins account, PIN, version, local address and language and encodes them with
// the state's key; ChooseLocalAddress is tested by itself for the address part.
TEST(TokenKey, MatchesIndependentVectors)
{
    struct Vector {
        const char* passphrase;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"zeph4601", "987654321098,55AB,4.60.DE.003.500.004,192.168.1.20,DE",
         "55487C88FDF2C0C13D150EE9D76D4B4AC7F6224E5872B373EA4880CB9C0EF705DDC6D84FE3669419E5B77A9515B3259D6B0A"
         "5C359E"},
        {"Pass-8ch", "10.0.0.1|5060|TCP|0|2", "CBC3BE470C90A84EA3C06A8FBF64469E1CFC788C1B"},
    };
    for (const Vector& v : vectors) {
        TokenKey key;
        EXPECT_EQ(key.Init(v.passphrase), 0);
        std::string text = v.plain;
        EXPECT_TRUE(key.Encode(text));
        EXPECT_EQ(text, v.cipher) << v.passphrase;
        // A fresh keystream every time: equal texts give equal tokens.
        std::string again = v.plain;
        key.Encode(again);
        EXPECT_EQ(again, text);
    }
}

TEST(TokenKey, LengthLimitAndMissingKey)
{
    TokenKey key;
    std::string text = "123";
    EXPECT_FALSE(key.Encode(text));  // no key yet
    // Emptying the text on failure keeps the plain text from being passed on as if it were a
    // token.
    EXPECT_EQ(text, "");
    key.Init("zeph4601");
    // The limit is on the plain text: 100 characters pass and give 200 hex digits, 101 fail.
    std::string hundred(100, 'x');
    EXPECT_TRUE(key.Encode(hundred));
    EXPECT_EQ(hundred.size(), 200u);
    std::string tooLong(101, 'x');
    EXPECT_FALSE(key.Encode(tooLong));
    EXPECT_EQ(tooLong, "");
    key.Release();
    std::string afterRelease = "123";
    // The same key encoded a hundred characters just before, so this failure comes from Release.
    EXPECT_FALSE(key.Encode(afterRelease));
}

TEST(AccountToken, JoinsTheFieldsAndTakesTheAddressBeforeItsPort)
{
    ServiceState state;
    state.tokenKey.Init("zeph4601");
    state.accountNumber.Set("987654321098");
    state.pin.Set("55AB");
    state.versionString = "4.60.DE.003.500.004";
    state.languageCode = "DE";
    ServiceHost host;
    host.networkAddresses = [] { return std::optional<std::vector<std::string>>({"192.168.1.20:5060"}); };
    BuildAccountToken(state, host);
    EXPECT_EQ(state.localAddress.Get(), "192.168.1.20");
    // Twenty hex digits are ten bytes, here "9876543210". They lie before the address field, so
    // they equal the start of the first cipher vector whatever address is chosen.
    EXPECT_EQ(state.accountToken.Get().substr(0, 20), "55487C88FDF2C0C13D15");

    host.networkAddresses = [] { return std::optional<std::vector<std::string>>(std::vector<std::string>{}); };  // the client knows none
    BuildAccountToken(state, host);
    EXPECT_EQ(state.localAddress.Get(), "0.0.0.0");
    host.networkAddresses = nullptr;  // no SIP client at all
    BuildAccountToken(state, host);
    EXPECT_EQ(state.localAddress.Get(), "");
    // Without an address the token is still built, with nothing between the two commas, so the
    // field order holds.
    EXPECT_EQ(state.accountToken.Get().size(), std::string("987654321098,55AB,4.60.DE.003.500.004,,DE").size() * 2);
}

TEST(AccountToken, AddressIsTheOneTowardTheServerThenTheFirstThatIsNotLoopback)
{
    struct Case {
        std::vector<std::string> addresses;
        const char* route;
        const char* chosen;
    };
    const Case cases[] = {
        {{"127.0.0.1", "192.0.2.2"}, "127.0.0.1", "192.0.2.2"},  // a server on loopback
        {{"127.0.0.1", "10.0.0.5", "192.0.2.2"}, "192.0.2.2", "192.0.2.2"},
        {{"127.0.0.1", "10.0.0.5", "192.0.2.2"}, "", "10.0.0.5"},          // no route known
        {{"127.0.0.1", "10.0.0.5"}, "203.0.113.9", "10.0.0.5"},            // not one of the client's
        {{"127.0.0.1:5060"}, "", "127.0.0.1"},                              // loopback alone
        {{}, "192.0.2.2", "0.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLocalAddress(c.addresses, c.route), c.chosen) << ::testing::PrintToString(c.addresses);
}

}  // namespace
