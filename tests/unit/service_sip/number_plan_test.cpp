// What the gateway does with each dialled number, and how it reads the calling card.
#include <gtest/gtest.h>

#include "number_plan.h"

namespace {

using gateway::Answer;

// Checks the gateway's decisions by tables: PlanFor maps a number to an answer and a delay,
// DialledNumber accepts or refuses the dialled text, and ParseCaller splits the caller's name.
TEST(NumberPlan, EachTestNumberAndTheRest)
{
    struct Case {
        const char* dialled;
        Answer answer;
        int delayMs;
    };
    // Delays are in milliseconds and are nonzero just for the two kinds that answer after a wait.
    // The German number is in no special group and is answered at once.
    const Case cases[] = {
        {"+442079460000", Answer::AtOnce, 0},
        {"+442079460001", Answer::RingThenAnswer, 3000},
        {"+442079460180", Answer::RingForever, 0},
        {"+442079460183", Answer::EarlyMediaThenAnswer, 2000},
        {"+442079460486", Answer::Busy, 0},
        {"+442079460404", Answer::NotFound, 0},
        {"+4930123456", Answer::AtOnce, 0},
        {"+4420794600001", Answer::AtOnce, 0},  // a longer number is another number
    };
    for (const Case& c : cases) {
        const auto plan = gateway::PlanFor(c.dialled);
        EXPECT_EQ(plan.answer, c.answer) << c.dialled;
        EXPECT_EQ(plan.delayMs, c.delayMs) << c.dialled;
    }
}

TEST(NumberPlan, DialledNumberIsPlusAndDigits)
{
    EXPECT_EQ(gateway::DialledNumber("+442079460000"), "+442079460000");
    // Nothing is repaired: a missing plus or a blank inside leads to refusal.
    for (const char* bad : {"", "+", "442079460000", "+44 20", "+44x", "gateway", "++44"})
        EXPECT_FALSE(gateway::DialledNumber(bad)) << bad;
}

TEST(NumberPlan, CallerIsAccountPinAndP)
{
    const auto caller = gateway::ParseCaller("123456789012_4321_P");
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->account, "123456789012");
    EXPECT_EQ(caller->pin, "4321");
    // Both parts must be non-empty digits, with exactly two underscores and a capital P.
    for (const char* bad : {"", "_P", "123_P", "_4321_P", "123__P", "123_4321", "123_4321_p", "12a_4321_P",
                            "123_43'21_P", "123_4_3_P", "gateway"})
        EXPECT_FALSE(gateway::ParseCaller(bad)) << bad;
}

}  // namespace
