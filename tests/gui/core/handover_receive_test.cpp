#include <string>

#include "core/start_parameters.h"
#include "numbers/dialing_rules.h"
#include "second_start.h"
#include "temp_settings.h"
#include "window/main_window.h"
#include "core/window_messages.h"

namespace {

class HandoverReceiveTest : public TempSettingsTest {};

TEST_F(HandoverReceiveTest, RunningPhoneShowsTheNumberAndArmsTheCall)
{
    Section("Call List");
    StartParams() = StartParameters{};
    CMainWindow window;

    StartParameters second;
    second.startNumber = "00442079460000";
    EXPECT_TRUE(RunSecondStart(second));
    std::string expected = second.startNumber;
    NormaliseEnteredNumber(expected, window.settings.internationalPrefix, window.settings.nationalPrefix);
    EXPECT_EQ(window.displayNumber, expected);
    EXPECT_FALSE(StartParams().autoCall);
    EXPECT_FALSE(window.Timers().IsRunning(kTimerAutoCall));

    second.startNumber = "0044 20 7946 0001";
    second.autoCall = true;
    EXPECT_TRUE(RunSecondStart(second));
    expected = second.startNumber;
    NormaliseEnteredNumber(expected, window.settings.internationalPrefix, window.settings.nationalPrefix);
    EXPECT_EQ(window.displayNumber, expected);
    EXPECT_TRUE(StartParams().autoCall);
    EXPECT_TRUE(window.Timers().IsRunning(kTimerAutoCall));
    StartParams() = StartParameters{};
}

TEST_F(HandoverReceiveTest, OverlongOrMissingNumberIsIgnored)
{
    StartParams() = StartParameters{};
    CMainWindow window;
    window.displayNumber = "123";
    window.SendMessage(WM_PHONE_DIAL_HANDOVER, 1, 0);  // no Call List key
    EXPECT_EQ(window.displayNumber, "123");

    Section("Call List").SetString("FA", std::string(100, '5'));
    window.SendMessage(WM_PHONE_DIAL_HANDOVER, 1, 0);
    EXPECT_EQ(window.displayNumber, "123");
    EXPECT_FALSE(StartParams().autoCall);
}

}  // namespace
