// The phone window driven by the SIP engine's reports: the lamp, the status line and the call log
// for each registration and session state, proxy rotation after failures, and the call clock.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "call/rtc_events.h"
#include "core/settings_store.h"
#include "call_log_events.h"
#include "core/start_parameters.h"
#include "service/service_client.h"
#include "window/main_window.h"
#include "window/status_lamp.h"
#include "core/window_messages.h"

namespace {

namespace fs = std::filesystem;

// Feeds hand-made engine reports to a real phone window and checks what each does to the lamp,
// status line, timers, proxy index and call log. Each test gets a fresh window whose current
// folder is a new temporary one, so the log it reads back holds only its own events. Tests usually
// register first, mark a call as under way by setting the window's fields, then send session
// states in the order the engine would. Reports take effect before the sending call returns, so
// most checks follow at once; only the call clock needs waiting.
class CallWindowTest : public ::testing::Test {
protected:
    CallWindowTest()
    {
        // The start parameters are global to the process, so they are reset before the window is
        // built and again in the destructor, or one test's values would reach the next.
        StartParams() = StartParameters{};
        // Sessions the reports start must not look for a real service.
        SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:1");
        // The call log goes below the current folder.
        char pattern[] = "/tmp/pelmora-call-window-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable array
        // and not a string literal.
        folder_ = mkdtemp(pattern);
        previous_ = fs::current_path();
        // This comes before the window is built, so that log files opened by relative path land in
        // the temporary folder.
        fs::current_path(folder_);
        window = std::make_unique<CMainWindow>();
        window->settings.userLogging = true;
        window->settings.accountNumber = "123456789012";
        window->serviceActive = true;
    }
    ~CallWindowTest() override
    {
        // The window goes first, while the temporary folder is still current; the folder is then
        // left before it is removed.
        window.reset();
        fs::current_path(previous_);
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        fs::remove_all(folder_, ec);
        StartParams() = StartParameters{};
    }
    void Report(uint64_t kind, int state, int sip = 0)
    {
        // A sip of 0 means the report carries no SIP status and is packed as plain 0; any other
        // value goes through MakeSipStatus first.
        window->SendMessage(WM_RTC_EVENT, kind, PackRtcRecord({state, sip ? MakeSipStatus(sip) : 0u}));
    }
    // The call log's events, without their times.
    std::vector<std::string> LogEvents() const { return CallLogEvents(folder_); }
    void Registered()
    {
        // With logging on, this also writes the LGI entry that begins the expected logs. A failed
        // ASSERT here leaves only this helper, and the calling test runs on.
        Report(kRtcRegistration, 2);
        ASSERT_EQ(window->StatusText(), "Ready");
    }
    // A call as PlaceCall leaves it, the engine's reports still to come.
    void Calling(const std::string& number)
    {
        window->dialedNumber = number;
        window->displayNumber = number;
        window->inCall = true;
    }

    fs::path folder_;
    fs::path previous_;
    std::unique_ptr<CMainWindow> window;
};

TEST_F(CallWindowTest, RegistrationStatesShowOnTheLampAndTheStatusLine)
{
    Report(kRtcRegistration, 1);
    EXPECT_EQ(window->Lamp()->State(), 1);
    EXPECT_TRUE(window->Lamp()->IsBlinking());
    EXPECT_EQ(window->StatusText(), "Disconnected") << "not registered yet";
    Report(kRtcRegistration, 2);
    EXPECT_FALSE(window->Lamp()->IsBlinking());
    EXPECT_EQ(window->Lamp()->State(), 1);
    EXPECT_EQ(window->StatusText(), "Ready");
    Report(kRtcRegistration, 4);
    EXPECT_EQ(window->Lamp()->State(), 0);
    Report(kRtcRegistration, 0);
    EXPECT_EQ(window->StatusText(), "Disconnected");
    // State 4 and the state 0 after it together log a single LGO.
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"LGI", "LGO"}));
}

TEST_F(CallWindowTest, FailedRegistrationsRotateThroughTheProxies)
{
    ServiceState& state = window->Service()->state;
    state.sipProxies.Set({{"127.0.0.1:1", "TCP", "127.0.0.1"}, {"127.0.0.1:2", "UDP", "127.0.0.1"},
                          {"127.0.0.1:3", "TCP", "127.0.0.1"}});
    // With three proxies and a start at index 0, four failures give 1, 2, then 0 by wrapping
    // round, then 1.
    for (int expected : {1, 2, 0, 1}) {
        Report(kRtcRegistration, 5, 503);
        EXPECT_EQ(state.proxyIndex.load(), expected);
        EXPECT_TRUE(window->Timers().IsRunning(kTimerRegistrationRetry));
        EXPECT_EQ(window->StatusText(), "Disconnected");
    }
    // A success remembers its proxy; the report cancels a pending retry.
    Report(kRtcRegistration, 2);
    EXPECT_FALSE(window->Timers().IsRunning(kTimerRegistrationRetry));
    EXPECT_EQ(state.registeredProxyIndex.load(), 1);
    // State 3 with a 403 moves to the next proxy just as state 5 with a 503 did, here from 1 to 2.
    Report(kRtcRegistration, 3, 403);
    EXPECT_EQ(state.proxyIndex.load(), 2);
}

TEST_F(CallWindowTest, AnsweredCallShowsItsTimeAndEndsNormally)
{
    Registered();
    Calling("+442079460000");
    // Without a SIP status this state logs nothing; the 180 that follows is what produces the RNG
    // entry.
    Report(kRtcSession, 3);
    EXPECT_EQ(window->StatusText(), "Please wait");
    Report(kRtcSession, 3, 180);
    EXPECT_EQ(window->StatusText(), "Please wait");
    Report(kRtcSession, 4);
    EXPECT_TRUE(window->callTimerRunning);
    EXPECT_TRUE(window->Timers().IsRunning(kTimerCallClock));
    // The status line shows the call time once a second has passed, and every second after.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusText() == "00:00:01"; }, 3000)) << window->StatusText();
    // Waiting for any change and then requiring 00:00:02 makes a skipped second fail the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusText() != "00:00:01"; }, 3000));
    EXPECT_EQ(window->StatusText(), "00:00:02");
    Report(kRtcSession, 5);
    EXPECT_FALSE(window->inCall);
    EXPECT_FALSE(window->Timers().IsRunning(kTimerCallClock));
    EXPECT_TRUE(window->displayNumber.empty());
    EXPECT_EQ(window->StatusText(), "Ended");
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"LGI", "RNG,+442079460000", "STR,+442079460000",
                                                     "END,+442079460000"}));
}

TEST_F(CallWindowTest, EndsThatAreNotAnsweredCallsSayWhy)
{
    struct Case {
        int sip;
        bool rang;
        const char* status;
        const char* event;
    };
    // The last two rows differ only in whether the call rang: ringing adds a RNG entry, but an end
    // without a SIP status is CNL either way.
    const Case cases[] = {
        {486, false, "Busy", "BSY"},
        {404, false, "Rejected", "ERR"},
        {503, true, "Rejected", "ERR"},
        {0, true, "Ended", "CNL"},
        {0, false, "Ended", "CNL"},
    };
    Registered();
    std::vector<std::string> expected{"LGI"};
    // All five calls run on one window and one registration, so state left over from one call
    // would show in the next. The log ends with eight entries: one LGI, two RNG and five ends.
    for (const Case& c : cases) {
        Calling("+442079460486");
        Report(kRtcSession, 3);
        if (c.rang) {
            Report(kRtcSession, 3, 183);
            expected.push_back("RNG,+442079460486");
        }
        Report(kRtcSession, 5, c.sip);
        EXPECT_EQ(window->StatusText(), c.status) << c.sip;
        EXPECT_FALSE(window->inCall) << c.sip;
        expected.push_back(std::string(c.event) + ",+442079460486");
    }
    EXPECT_EQ(LogEvents(), expected);
}

TEST_F(CallWindowTest, NoCallLogWithoutUserLogging)
{
    // Logging is switched off before registering, because the LGI entry would otherwise already be
    // in the log.
    window->settings.userLogging = false;
    Registered();
    Calling("+442079460000");
    Report(kRtcSession, 4);
    Report(kRtcSession, 5);
    EXPECT_TRUE(LogEvents().empty());
}

}  // namespace
