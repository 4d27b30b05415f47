// The phone window registering through the service's proxy table against the local registrar:
// with three proxies of which only the third works, registration moves on to it; a proxy table
// that arrives while the engine still loads waits for it; logged on with the service's own
// proxies, every one of them down shows the phone disconnected, and once the registrar is back
// the phone registers again and calls.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "core/service_settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "core/start_parameters.h"
#include "gui/window/log_on_with_demo_card.h"
#include "local_service.h"
#include "up/local_service.h"
#include "loopback.h"
#include "service/service_client.h"
#include "support/private_home.h"
#include "window/main_window.h"
#include "window/status_lamp.h"
#include "exit/qt_threads_at_exit.h"

namespace {

using namespace std::chrono_literals;

TEST(WindowRegistration, MovesOnToTheProxyThatWorks)
{
    std::string error;
    auto service = LocalServiceProcess::Start(&error);
    ASSERT_TRUE(service) << error;
    StartParams() = StartParameters{};
    CMainWindow window;
    // The engine's module loads once the window is on screen: it has not started yet.
    window.show();
    ASSERT_TRUE(window.RtcLoading());
    window.settings.accountNumber = "123456789012";
    window.settings.pin = "4321";
    window.serviceActive = true;
    const std::string live = "127.0.0.1:" + std::to_string(service->sipPort());
    const std::string dead1 = "127.0.0.1:" + std::to_string(up::FreeLoopbackPort("127.0.0.1", false));
    const std::string dead2 = "127.0.0.1:" + std::to_string(up::FreeLoopbackPort("127.0.0.1", false));
    ServiceState& state = window.Service()->state;
    state.sipProxies.Set({{dead1, "TCP", "127.0.0.1"}, {dead2, "TCP", "127.0.0.1"}, {live, "TCP", "127.0.0.1"}});
    // As the log-on sequence leaves the session and the discovery thread reports the table:
    // timer 8 starts.
    state.serviceActive = true;
    window.Service()->host().proxiesObtained();
    // Refused connections fail within milliseconds and the next proxy follows 10 ms later; a
    // ten-second pause, due only once every proxy has failed, would not fit in this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.registrationState == 2; }, 8000));
    EXPECT_NE(window.Rtc(), nullptr);
    EXPECT_EQ(state.proxyIndex.load(), 2);
    EXPECT_EQ(state.registeredProxyIndex.load(), 2);
    EXPECT_EQ(window.StatusText(), "Ready");
}

TEST(WindowRegistration, EveryProxyDownShowsDisconnectedAndTheRegistrarBackRegistersAgain)
{
    PrivateHome home;
    up::LocalService service((home.root() / "state").string());
    std::string error;
    ASSERT_TRUE(service.Start(20s, &error)) << error;
    StartParams() = StartParameters{};
    CMainWindow window;
    window.show();
    ASSERT_TRUE(LogOnWithDemoCard(window));
    ServiceState& state = window.Service()->state;
    // The service hands out its registrar's TCP and UDP listeners as its two proxies.
    ASSERT_EQ(state.sipProxies.Get().size(), 2u);
    EXPECT_EQ(window.StatusText(), "Ready");

    // The registrar stops: both proxies refuse. The first fails at once and the phone moves on to
    // the second; it shows the lost registration, its lamp off.
    service.StopRegistrar();
    const auto stopped = std::chrono::steady_clock::now();
    const bool disconnected = QTest::qWaitFor([&] {
        return window.registrationState == 5 && window.StatusText() == "Disconnected" && window.Lamp()->State() == 0;
    }, 10000);
    EXPECT_TRUE(disconnected) << "state " << window.registrationState << ", " << window.StatusText();
    EXPECT_EQ(state.registeredProxyIndex.load(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.proxyIndex.load() == 1; }, 1000)) << "not on to the second proxy";
    // Ten seconds later the registrar is back.
    QTest::qWait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
        stopped + 10s - std::chrono::steady_clock::now()).count()));
    EXPECT_NE(window.registrationState, 2);
    ASSERT_TRUE(service.StartRegistrar(&error)) << error;
    // The UDP attempt under way reaches it with its next retransmission; had it timed out (after
    // 32 seconds), the phone would pause 10 seconds at the proxy of its last success and try again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.registrationState == 2; }, 60000))
        << "not registered again: state " << window.registrationState;
    EXPECT_EQ(window.StatusText(), "Ready");

    window.SetDisplayNumber("+442079460000");
    window.PlaceCall();
    // Connected: the call clock runs (the gateway registered again with the restarted registrar).
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.callTimerRunning; }, 15000)) << window.StatusText();
    window.HangUp(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.inCall; }, 10000));
}

}  // namespace

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
