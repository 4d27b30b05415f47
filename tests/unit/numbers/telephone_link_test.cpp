// Numbers of the tel: and callto: links the desktop hands the phone.
#include <gtest/gtest.h>

#include "numbers/telephone_link.h"

// The table pins these rules: a leading + becomes the "00" passed in, "(0)" after the country code
// is dropped, letters and separators vanish, text from ";" on is ignored, and the result ends at
// 42 characters. An empty string is a link without digits, nullopt an argument that is no such
// link.
TEST(TelephoneLink, OnlyTheNumberNormalised)
{
    const struct {
        std::string argument;
        std::optional<std::string> number;
    } cases[] = {
        {"tel:+442079460001", "00442079460001"},
        {"TEL:+44-20-7946-0001", "00442079460001"},
        {"tel:+44%2020%207946%200001", "00442079460001"},
        {"tel:%2B44(0)2079460001", "00442079460001"},
        {"tel:7946-0001;phone-context=+44", "79460001"},
        {"tel:+44207946;ext=12?x=1", "0044207946"},
        {"callto:+442079460001", "00442079460001"},
        {"callto://+442079460001", "00442079460001"},
        {"Callto:0207946%zz0001", "02079460001"},
        {"tel:+1-800-FLOWERS", "001800"},
        {"tel:", ""},
        {"tel:%", ""},
        {"tel:" + std::string(5000, '5'), std::string(42, '5')},
        {"-N0201", std::nullopt},
        {"sip:0201@example.org", std::nullopt},
        {"telephone:0201", std::nullopt},
    };
    // The message is cut to 60 characters so that a failure of the 5000-digit case stays readable.
    for (const auto& c : cases) EXPECT_EQ(TelephoneLinkNumber(c.argument, "00", "0"), c.number) << c.argument.substr(0, 60);
}
