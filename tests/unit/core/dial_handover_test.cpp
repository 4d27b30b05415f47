/*
 * Checks how a second start of the program passes its number to the phone already running. The
 * number travels in the settings, as the value FA of "Call List"; the window message only
 * announces it, with autoCall in wParam, and a request to come to the front follows.
 * ReadHandOverNumber is the receiving side, and Receive plays the running phone for one second
 * start.
 */
#include "core/dial_handover.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "ipc/ipc.h"
#include "second_start.h"
#include "temp_settings.h"
#include "core/window_messages.h"

namespace {

class DialHandoverTest : public TempSettingsTest {};

TEST_F(DialHandoverTest, ReaderTakesTheStoredNumberUpTo99Characters)
{
    EXPECT_FALSE(ReadHandOverNumber());  // no Call List key
    auto callList = Section("Call List");
    EXPECT_FALSE(ReadHandOverNumber());  // no FA

    // Explicit lengths keep the zero bytes, and "12\0" stands apart from "34" because "\034" would
    // be a single octal character. A zero byte ends the number and does not count towards the 99.
    // A longer number is refused rather than cut, and an empty one is read as empty, not as
    // missing.
    struct Case { std::string stored; std::optional<std::string> read; } cases[] = {
        {"0044 20 7946 0000", "0044 20 7946 0000"},
        {std::string("0044\0", 5), "0044"},
        {std::string("12\0" "34", 5), "12"},
        {std::string(99, '1'), std::string(99, '1')},
        {std::string(99, '1') + '\0', std::string(99, '1')},
        {std::string(100, '1'), std::nullopt},
        {std::string(5000, '1'), std::nullopt},
        {"", ""},
    };
    for (const Case& c : cases) {
        callList.SetString("FA", c.stored);
        EXPECT_EQ(ReadHandOverNumber(), c.read) << c.stored.size();
    }
    // A value of another type counts as no number.
    callList.SetDword("FA", 12);
    EXPECT_FALSE(ReadHandOverNumber());
}

// The running phone's stand-in: an endpoint of its class on this thread that records messages
// and answers after `answerAfter`.
std::vector<platform::ipc::Message> Receive(const StartParameters& parameters, SecondStart& result,
                                            std::chrono::milliseconds answerAfter = {})
{
    std::vector<platform::ipc::Message> received;
    // The endpoint exists only during this call, so each second start meets a new phone.
    platform::ipc::WindowEndpoint phone(kMainWindowClass, [&](const platform::ipc::Message& m) {
        received.push_back(m);
        // The reply leaves only when this handler returns, so sleeping here delays the answer to
        // the hand-over but not to the activation request.
        if (m.message == WM_PHONE_DIAL_HANDOVER) std::this_thread::sleep_for(answerAfter);
        return 0;
    });
    EXPECT_TRUE(phone.isListening());
    result = RunSecondStart(parameters);
    return received;
}

TEST_F(DialHandoverTest, SecondStartHandsTheNumberOverCreatingTheCallListKey)
{
    // No endpoint exists yet, so there is no phone to find.
    EXPECT_EQ(HandOverToRunningPhone(StartParameters{}), SecondStart::kNoPhone);

    StartParameters parameters;
    parameters.startNumber = "00442079460000";
    parameters.autoCall = true;
    SecondStart result = SecondStart::kNoPhone;
    // A fresh installation has no Call List key yet: the hand-over makes it.
    ASSERT_FALSE(platform::reg::KeyExists(platform::reg::Hive::CurrentUser, AppKey("Call List")));
    auto received = Receive(parameters, result);
    EXPECT_EQ(result, SecondStart::kHandedOver);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_PHONE_DIAL_HANDOVER);
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[1].message, platform::ipc::kWmActivateRequest);
    EXPECT_EQ(ReadHandOverNumber(), "00442079460000");

    parameters.autoCall = false;
    received = Receive(parameters, result);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].wParam, 0u);

    received = Receive(StartParameters{}, result);  // no number: only to the front
    EXPECT_EQ(result, SecondStart::kHandedOver);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, platform::ipc::kWmActivateRequest);
}

// A phone that does not answer the hand-over in time: the second start says it was not delivered.
TEST_F(DialHandoverTest, HandOverTheRunningPhoneDoesNotAnswerIsNotDelivered)
{
    StartParameters parameters;
    parameters.startNumber = "0201";
    SecondStart result = SecondStart::kNoPhone;
    // The delay has to be longer than the second start waits for its answer, or the hand-over
    // would count as delivered.
    Receive(parameters, result, std::chrono::milliseconds(5500));
    EXPECT_EQ(result, SecondStart::kNotDelivered);
}

}  // namespace
