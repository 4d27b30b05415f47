// vellicor in unattended runs whose SIP proxy is a SIPp scenario, registrar and far end at once
// (the web service names it as the only proxy): a short registration expiry during a call, a
// CANCEL crossed by the far end's answer, a stop signal during a call, and runs whose log-on or
// registration fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/settings_store.h"
#include "loopback.h"
#include "phone_run.h"
#include "phone_settings.h"
#include "registry/registry.h"
#include "support/private_home.h"
#include "web/web_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassphrase = "sipp4601";

// A variable of this process set for a scope, the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Whether something listens on TCP port of 127.0.0.1 (a line of /proc/net/tcp in state LISTEN).
bool ListeningOnLoopback(int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        if (fields >> slot >> address >> remote >> state && address == local && state == "0A") return true;
    }
    return false;
}

// The web service, the SIPp scenario and the phone's settings of one case, in a folder of its own.
class SippProxiedPhone {
public:
    // sipPort 0: a SIPp scenario with these keys is the proxy; otherwise that port is named as
    // the proxy (and nothing of ours listens there). webUp false: the phone's web server is a
    // port where nothing listens.
    SippProxiedPhone(const std::string& root, const std::string& name, std::vector<std::string> keys,
                     int sipPort = 0, bool webUp = true)
        : folder_(root + "/" + name), name_(name)
    {
        fs::create_directories(folder_ + "/config");
        fs::create_directories(folder_ + "/data");
        if (sipPort == 0) {
            sipPort = up::FreeLoopbackPort("127.0.0.1", true);
            up::SpawnOptions sipp;
            sipp.argv = {"sipp", "-sf", std::string(SCENARIO_DIR) + "/registrar_far_end.xml", "-t", "t1",
                         "-i", "127.0.0.1", "-p", std::to_string(sipPort),
                         "-mp", std::to_string(up::FreeLoopbackPortBlock("127.0.0.1", 4)), "-m", "1000",
                         // A refresh reuses the registration's Call-ID: no dead call may absorb it.
                         "-deadcall_wait", "1",
                         "-nostdin", "-trace_logs", "-log_file", folder_ + "/sipp-events.log", "-trace_msg",
                         "-message_file", folder_ + "/sipp-messages.log", "-trace_err", "-error_file",
                         folder_ + "/sipp-errors.log"};
            sipp.argv.insert(sipp.argv.end(), keys.begin(), keys.end());
            sipp.outputFile = folder_ + "/sipp.log";
            sipp_ = up::ChildProcess::Spawn(sipp, nullptr);
            // The phone registers as soon as it has logged on: a registrar not yet listening
            // refuses the connection, and the run ends as one whose registration failed.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (sipp_ && sipp_->running() && !ListeningOnLoopback(sipPort) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            EXPECT_TRUE(ListeningOnLoopback(sipPort)) << "SIPp does not listen on port " << sipPort;
        }
        service::WebServerOptions web;
        web.stateDir = folder_ + "/service";
        web.httpsPort = -1;
        web.service.passphrase = kPassphrase;
        web.service.sipProxies = {{"127.0.0.1", sipPort, "TCP"}};
        std::string error;
        if (webUp) web_ = service::WebServer::Start(web, &error);
        const int webPort = web_ ? web_->port() : up::FreeLoopbackPort("127.0.0.1", false);
        WriteSettings("127.0.0.1:" + std::to_string(webPort));
    }

    std::unique_ptr<PhoneRun> StartPhone(std::vector<std::string> options)
    {
        return std::make_unique<PhoneRun>(folder_, "phone", std::move(options),
                                          std::vector<std::string>{"XDG_CONFIG_HOME=" + folder_ + "/config",
                                                                   "XDG_DATA_HOME=" + folder_ + "/data"});
    }

    // What the far end got ("register", "invite", "ack", "bye", ...), in order; SIPp is stopped.
    std::vector<std::string> FarEndEvents()
    {
        if (sipp_) sipp_->Stop();
        std::vector<std::string> events;
        std::ifstream log(folder_ + "/sipp-events.log");
        for (std::string line; std::getline(log, line);)
            if (const size_t at = line.find("got "); at != std::string::npos) events.push_back(line.substr(at + 4));
        return events;
    }

private:
    // The phone's settings in the case's own configuration folder, with the call log on.
    void WriteSettings(const std::string& webServer)
    {
        ScopedVariable config("XDG_CONFIG_HOME", folder_ + "/config");
        platform::reg::ResetConnections();
        up::PhoneServiceSettings phone{webServer, webServer, kPassphrase, "far.example", "pelmora", "pelmora", "Pelmora"};
        std::string error;
        EXPECT_TRUE(up::PointPhoneAt(phone, &error)) << error;
        SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
        SettingsStore::WriteInt("Settings", "UserLogging", 1);
        platform::reg::ResetConnections();
    }

    std::string folder_, name_;
    std::optional<up::ChildProcess> sipp_;
    std::unique_ptr<service::WebServer> web_;
};

size_t Count(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

class PhoneAgainstSipp : public ::testing::Test {
protected:
    PrivateHome home_;
    std::string root_ = home_.root().string();
};

TEST_F(PhoneAgainstSipp, RefreshesCrossedCancelsAndSignalsDuringCalls)
{
    // All at once: the 25-second call sets the time.
    // A registration granted 8 s is refreshed three times during a 25-second call: one log-on,
    // and the call ends when its time is up.
    SippProxiedPhone shortExpiry(root_, "expires", {"-key", "expires", "8", "-key", "mode", "answer"});
    // The phone gives up after 1 s of ringing; the far end answers its CANCEL and the INVITE.
    SippProxiedPhone crossed(root_, "crossed", {"-key", "expires", "600", "-key", "mode", "cancel-race"});
    // SIGTERM during a call, twice.
    SippProxiedPhone signalled(root_, "signalled", {"-key", "expires", "600", "-key", "mode", "answer"});
    // A registrar that grants a second only: refreshes all the time, still one log-on.
    SippProxiedPhone hasty(root_, "hasty", {"-key", "expires", "1", "-key", "mode", "answer"});

    auto refreshed = shortExpiry.StartPhone(UnattendedCall("+442079460000", {"-C25"}));
    auto cancelled = crossed.StartPhone(UnattendedCall("+442079460000", {"-R1"}));
    auto stopped = signalled.StartPhone(UnattendedCall("+442079460000", {"-C60"}));
    auto rushed = hasty.StartPhone(UnattendedCall("+442079460000", {"-C3"}));

    ASSERT_TRUE(stopped->WaitForEvent("STR", 20s));
    const auto signalledAt = std::chrono::steady_clock::now();
    stopped->Signal(SIGTERM);
    stopped->Signal(SIGTERM);
    EXPECT_EQ(stopped->Wait(3s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalledAt, 3s);
    EXPECT_EQ(stopped->CallEvents(), (std::vector<std::string>{"LGI", "RNG,+442079460000", "STR,+442079460000",
                                                               "END,+442079460000", "LGO"}));
    EXPECT_EQ(signalled.FarEndEvents(), (std::vector<std::string>{"register", "invite", "ack", "bye", "unregister"}));

    EXPECT_EQ(rushed->Wait(30s), 0);
    EXPECT_EQ(rushed->CallEvents(), (std::vector<std::string>{"LGI", "RNG,+442079460000", "STR,+442079460000",
                                                              "END,+442079460000", "LGO"}));

    EXPECT_EQ(cancelled->Wait(30s), 0);
    EXPECT_EQ(cancelled->CallEvents(), (std::vector<std::string>{"LGI", "RNG,+442079460000", "STR,+442079460000",
                                                                "END,+442079460000", "LGO"}));
    const std::vector<std::string> race = crossed.FarEndEvents();
    EXPECT_EQ(race, (std::vector<std::string>{"register", "invite", "cancel", "ack", "bye", "unregister"}));

    EXPECT_EQ(refreshed->Wait(60s), 0);
    EXPECT_EQ(refreshed->CallEvents(), (std::vector<std::string>{"LGI", "RNG,+442079460000", "STR,+442079460000", "END,+442079460000", "LGO"}));
    const std::vector<std::string> refreshes = shortExpiry.FarEndEvents();
    EXPECT_GE(Count(refreshes, "register"), 4u);
    EXPECT_EQ(Count(refreshes, "bye"), 1u);
    EXPECT_EQ(Count(refreshes, "unregister"), 1u);
}

TEST_F(PhoneAgainstSipp, FailedRunsExitWithTheirStatus)
{
    // Nothing listens where the proxy should be: TCP is refused at once.
    SippProxiedPhone noRegistrar(root_, "no-registrar", {}, up::FreeLoopbackPort("127.0.0.1", true));
    SippProxiedPhone noService(root_, "no-service", {}, up::FreeLoopbackPort("127.0.0.1", true), false);
    auto unregistered = noRegistrar.StartPhone(UnattendedCall("+442079460000"));
    auto unserved = noService.StartPhone(UnattendedCall("+442079460000", {"-S-1"}));
    EXPECT_EQ(unregistered->Wait(30s), 3);
    EXPECT_EQ(unserved->Wait(60s), 2);
    EXPECT_EQ(unregistered->CallEvents(), (std::vector<std::string>{}));
}

TEST_F(PhoneAgainstSipp, ASignalDuringLogOnClosesThePhone)
{
    // Interactive: the log-on dialog is open when the signal comes (the window's endpoint for
    // other programs exists once the window does).
    SippProxiedPhone waiting(root_, "log-on", {"-key", "expires", "600", "-key", "mode", "answer"});
    auto phone = waiting.StartPhone({});
    const fs::path endpoints = fs::path(phone->folder()) / "run" / "Zephlin";
    bool windowUp = false;
    for (int i = 0; i < 200 && !windowUp; ++i) {
        std::error_code ec;
        windowUp = fs::exists(endpoints, ec) && !fs::is_empty(endpoints, ec);
        if (!windowUp) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(windowUp);
    std::this_thread::sleep_for(500ms);
    phone->Signal(SIGINT);
    phone->Signal(SIGHUP);
    EXPECT_EQ(phone->Wait(3s), 0);
}

}  // namespace
