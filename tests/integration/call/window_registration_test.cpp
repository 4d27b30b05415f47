// The phone window registering through the service's proxy table against the local registrar:
// with three proxies of which only the third works, registration moves on to it; a proxy table
// that arrives while the engine still loads waits for it.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "core/service_settings.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "local_service.h"
#include "loopback.h"
#include "service/service_client.h"
#include "window/main_window.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
