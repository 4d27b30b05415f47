/*
 * Checks how an entered number becomes the string to dial. BuildDialString is run over a table of
 * codes and numbers, then over dotted addresses, whose outcome depends on the ipDialing flag, and
 * finally with the codes taken from PhoneSettings. NormaliseEnteredNumber, which reduces typed or
 * pasted text to digits, and KeepDigits are checked on their own. A result may carry a number, be
 * rejected or be ignored, and the tests keep the last two apart because both leave the number
 * empty.
 */
#include "numbers/dialing_rules.h"

#include <gtest/gtest.h>

#include "core/phone_settings.h"

namespace {

// One call and its outcome. Rejected rows have an empty dialed number and start no rate session.
// Ignored is not a column, since every row expects it to be false.
struct DialCase {
    const char* international;
    const char* national;
    const char* countryCode;
    const char* number;
    const char* dialed;  // "" when nothing is dialled
    bool rejected;
    bool rateSession;
};

// Which prefix is tried first matters. With 00/0/44, "00441234567890" starts with both prefixes
// and must lose "00", not "0". "02079460000" loses its "0" and gains 44. In Mexico "0445512345678"
// loses "044" and gains 521, whereas with the British codes only the "0" goes, giving
// +44445512345678. Length is judged only beside an international prefix: "12345" is rejected
// there, but "12" is dialled when that prefix is empty.
constexpr DialCase kDialCases[] = {
    // United Kingdom: 00, 0, 44.
    {"00", "0", "44", "02079460000", "+442079460000", false, true},  // national prefix → country code
    {"00", "0", "44", "00441234567890", "+441234567890", false, true},
    {"00", "0", "44", "+441234567890", "+441234567890", false, true},
    {"00", "0", "44", "441234567890", "+441234567890", false, true},  // no prefix: international
    {"00", "0", "44", "12345", "", true, false},
    {"00", "0", "44", "999", "+999", false, false},  // three digits: no call-rate session
    {"00", "0", "44", "01115551234567", "+441115551234567", false, true},  // national before 011
    {"00", "0", "44", "123456", "+123456", false, true},  // six digits are enough
    {"00", "0", "44", "00", "", true, false},  // the prefix alone
    // North America: 011, 1, 1.
    {"011", "1", "1", "0114420794600", "+4420794600", false, true},
    {"011", "1", "1", "12125550100", "+12125550100", false, true},
    {"011", "1", "1", "2125550100", "+2125550100", false, true},
    {"011", "1", "1", "0044207946", "+44207946", false, true},  // a 00 written anyway goes
    // Mexico: 00, 01, 52, with its mobile access codes.
    {"00", "01", "52", "0445512345678", "+5215512345678", false, true},
    {"00", "01", "52", "0455512345678", "+5215512345678", false, true},
    {"00", "01", "52", "015512345678", "+525512345678", false, true},
    {"00", "0", "44", "0445512345678", "+44445512345678", false, true},  // 044 is Mexican only
    // No international prefix: nothing is rejected, a typed "+" is not doubled.
    {"", "0", "44", "12", "+12", false, true},
    {"", "0", "44", "+4420", "+4420", false, true},
    {"", "", "", "999", "+999", false, false},
};

}  // namespace

TEST(DialingRules, BuildDialStringCases) {
    for (const DialCase& c : kDialCases) {
        // The last field is ipDialing, switched off for the whole table.
        const auto result = BuildDialString(c.number, DialingCodes{c.international, c.national, c.countryCode, false});
        // Names the number and codes in each message, because all rows share the same checks.
        const std::string name = std::string(c.number) + " with " + c.international + "/" + c.national + "/" + c.countryCode;
        EXPECT_EQ(result.dialedNumber, c.dialed) << name;
        EXPECT_EQ(result.rejected, c.rejected) << name;
        EXPECT_FALSE(result.ignored) << name;
        EXPECT_EQ(result.startRateSession, c.rateSession) << name;
    }
}

TEST(DialingRules, DottedAddressesNeedIpDialing) {
    // This set and the one below differ only in the last flag, so the flag alone decides whether
    // the address is dialled.
    const DialingCodes off{"00", "0", "44", false};
    const auto ignored = BuildDialString("192.168.1.20", off);
    EXPECT_TRUE(ignored.ignored);
    EXPECT_FALSE(ignored.rejected) << "silently: no message";
    EXPECT_EQ(ignored.dialedNumber, "");

    const DialingCodes on{"00", "0", "44", true};
    const auto dialed = BuildDialString("192.168.1.20", on);
    // An address goes out as typed, without a leading "+", and starts no rate session.
    EXPECT_EQ(dialed.dialedNumber, "192.168.1.20");
    EXPECT_FALSE(dialed.startRateSession);

    EXPECT_TRUE(IsAddressNumber("1.2.3.4"));
    // Exactly four groups make an address; three or five do not.
    EXPECT_FALSE(IsAddressNumber("1.2.3"));
    EXPECT_FALSE(IsAddressNumber("1.2.3.4.5"));
}

TEST(DialingRules, TakesTheCodesFromThePhoneSettings) {
    PhoneSettings settings;
    settings.internationalPrefix = "011";
    settings.nationalPrefix = "1";
    settings.countryCode = "1";
    EXPECT_EQ(BuildDialString("12125550100", settings).dialedNumber, "+12125550100");
    EXPECT_TRUE(BuildDialString("10.0.0.1", settings).ignored);
    // The flag is read on each call, so the same settings object now lets the address through.
    settings.ipDialing = true;
    EXPECT_EQ(BuildDialString("10.0.0.1", settings).dialedNumber, "10.0.0.1");
}

TEST(DialingRules, NormaliseEnteredNumberCases) {
    struct Case {
        const char* international;
        const char* national;
        const char* text;
        const char* normalised;
    };
    // A leading "+" turns into the international prefix and a bracketed national prefix is
    // dropped: with 011/1, "+1 (1) 212 555 0100" becomes 011, 1, 2125550100. An empty
    // international prefix puts nothing in place of the "+", yet "(0)" still goes, so "+44 (0)20"
    // gives "4420". Digits after an unclosed quote are kept.
    constexpr Case kCases[] = {
        {"00", "0", "+44 (0)20 7946 0000", "00442079460000"},
        {"00", "0", "+44 (0) 20 7946 0000", "00442079460000"},
        {"00", "0", "(020) 7946 0000", "02079460000"},  // not international: the 0 stays
        {"00", "0", "0044 (0)20 7946 0000", "00442079460000"},
        {"00", "0", "+44 (20) 7946 0000", "00442079460000"},  // no national prefix in the brackets
        {"00", "0", "+44 20 (0)7946", "0044207946"},  // brackets further on count too
        {"00", "0", "02079460000 \"Mum\"", "02079460000"},
        {"00", "0", "\"Office\" +44 20 7946 0000", "442079460000"},  // "+" not first: no prefix
        {"00", "0", "020 \"a\" 79 \"b\" 46", "0207946"},
        {"00", "0", "020 \"unclosed 7946", "0207946"},
        {"00", "0", "", ""},
        {"00", "0", " \t\r\n ", ""},
        {"00", "0", "  020-7946-0000\r\n", "02079460000"},
        {"011", "1", "+1 (1) 212 555 0100", "01112125550100"},
        {"", "0", "+44 (0)20", "4420"},
    };
    for (const Case& c : kCases) {
        // The function rewrites its argument in place, so each case works on its own copy of the
        // text.
        std::string number = c.text;
        NormaliseEnteredNumber(number, c.international, c.national);
        EXPECT_EQ(number, c.normalised) << '"' << c.text << "\" with " << c.international << "/" << c.national;
    }
}

TEST(DialingRules, KeepDigits) {
    // Digits keep their order and all else goes, the "+" included: 00, 44 and 20 join to "004420".
    EXPECT_EQ(KeepDigits("+ 00 (44)-20.x"), "004420");
    EXPECT_EQ(KeepDigits(""), "");
    EXPECT_EQ(KeepDigits("abc"), "");
}
