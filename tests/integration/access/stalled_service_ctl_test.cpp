// A phone logging on to a web server that takes the connection and never answers: throughout the
// stalled log-on the access interface still answers, pelmora-ctl bind within 2 s each time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "core/settings_store.h"
#include "registry/registry.h"
#include "scripted_server.h"
#include "support/private_home.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(StalledService, TheAccessInterfaceAnswersWhileTheLogOnWaits)
{
    PrivateHome home;
    SilentListener silent;
    SettingsStore::WriteString("Network", "Web Server", silent.address());
    SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
    platform::reg::ResetConnections();
    const std::string runtime = home.runtime().string();

    up::SpawnOptions phoneSpawn;
    phoneSpawn.argv = {VELLICOR_PROGRAM, "-T", "-B123456789012", "-P4321"};  // logs on without the dialog
    phoneSpawn.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
    phoneSpawn.outputFile = (home.root() / "phone.log").string();
    std::optional<up::ChildProcess> phone = up::ChildProcess::Spawn(phoneSpawn, nullptr);
    ASSERT_TRUE(phone);

    up::SpawnOptions ctlSpawn;
    ctlSpawn.argv = {PELMORA_CTL_PROGRAM, "bind"};
    ctlSpawn.outputFile = (home.root() / "ctl.log").string();
    // The phone's interface is up once it is on screen; then, five times over the next seconds of
    // the stalled log-on, a bind and its release.
    bool reached = false;
    for (const auto until = Clock::now() + 20s; !reached && Clock::now() < until; std::this_thread::sleep_for(100ms))
        reached = up::RunToCompletion(ctlSpawn, 5s, nullptr);
    ASSERT_TRUE(reached) << "pelmora-ctl never reached the phone";
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        EXPECT_TRUE(up::RunToCompletion(ctlSpawn, 5s, nullptr));
        EXPECT_LT(Clock::now() - start, 2s) << "bind " << i;
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_FALSE(phone->Poll()) << "the phone is still logging on";
    phone->Stop();
}

}  // namespace
