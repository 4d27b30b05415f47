// The running phone's side of the hand-over: from a second start on another thread, and from the
// real program started with a telephone link, as the desktop starts it.
#include <string>

#include <QProcess>
#include <QTest>

#include "core/settings_store.h"
#include "ipc/ipc.h"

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
    EXPECT_EQ(RunSecondStart(second), SecondStart::kHandedOver);
    std::string expected = second.startNumber;
    NormaliseEnteredNumber(expected, window.settings.internationalPrefix, window.settings.nationalPrefix);
    EXPECT_EQ(window.displayNumber, expected);
    EXPECT_FALSE(StartParams().autoCall);
    EXPECT_FALSE(window.Timers().IsRunning(kTimerAutoCall));

    second.startNumber = "0044 20 7946 0001";
    second.autoCall = true;
    EXPECT_EQ(RunSecondStart(second), SecondStart::kHandedOver);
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

#ifdef VELLICOR_PROGRAM
// A fresh installation (no Call List key yet): the link's number still reaches the display, the
// second program ends with success, and one phone runs.
TEST_F(HandoverReceiveTest, TelephoneLinkGivenToTheRunningPhoneShowsItsNumber)
{
    SettingsStore::WriteString("Telephony", "International Code", "00");
    SettingsStore::WriteString("Telephony", "National Code", "0");
    platform::reg::DeleteKeyTree(platform::reg::Hive::CurrentUser, AppKey("Call List"));
    StartParams() = StartParameters{};
    CMainWindow window;
    for (const char* link : {"tel:+442079460001", "callto:+44%20(0)20%207946%200002;x=1"}) {
        QProcess second;
        second.start(VELLICOR_PROGRAM, {link});
        // The phone answers the hand-over on this thread: wait with the events running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000)) << link;
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(platform::ipc::AllWindows().size(), 1u);
    }
    EXPECT_EQ(window.displayNumber, "00442079460002");
    EXPECT_FALSE(StartParams().autoCall);
}
#endif

}  // namespace
