// vellicor in a call over TCP while the local service's Kamailio is restarted under it: the call
// goes on (its media never went through the registrar), the phone registers again, and the
// hang-up's BYE reaches the gateway over a new connection along the dialog's route set, in an
// unattended run and from the window's red key. Neither the phone's SIP transport nor the gateway
// listens beyond loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "kamailio.h"
#include "local_service.h"
#include "phone_run.h"
#include "process_sockets.h"
#include "support/call_log_events.h"
#include "support/logged_on_phone.h"
#include "support/private_home.h"
#include "web/account_db.h"

namespace {

using namespace std::chrono_literals;

// The gateway's records of the demo card's calls; waits (bounded) for at least one.
std::vector<service::CallRecord> RecordedCalls(const std::string& state, std::chrono::milliseconds timeout)
{
    std::string error;
    auto db = service::AccountDb::Open(service::AccountDb::PathIn(state), &error);
    EXPECT_TRUE(db) << error;
    std::vector<service::CallRecord> calls;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (db && (calls = db->RecentCalls(kDemoCard, 5)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return calls;
}

TEST(RegistrarRestart, ACallOverTcpOutlivesIt)
{
    PrivateHome home;
    const std::string state = (home.root() / "state").string();
    up::LocalService service(state);
    std::string error;
    ASSERT_TRUE(service.Start(20s, &error)) << error;
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Settings", "UserLogging", 1);

    // The service lists its TCP proxy first; four seconds into the call it is gone for two. The
    // call lasts long enough that the hang-up comes after the restart even on a loaded machine,
    // where stopping and starting Kamailio can take seconds.
    PhoneRun phone(home.root().string(), "phone", UnattendedCall("+442079460000", {"-C20"}));
    ASSERT_TRUE(phone.WaitForEvent("STR", 30s));
    // The phone's SIP transport listens at its address toward the loopback proxy; the gateway
    // holds no socket beyond loopback.
    int phoneListening = 0;
    for (const BoundSocket& s : SocketsOf(phone.pid())) {
        if (!s.listening) continue;
        ++phoneListening;
        EXPECT_EQ(s.address, "127.0.0.1") << "the phone listens on " << s.address << ":" << s.port;
    }
    EXPECT_GT(phoneListening, 0);
    const pid_t gateway = FindProcess({"pelmora-gateway", state});
    ASSERT_NE(gateway, 0);
    const std::vector<BoundSocket> gatewaySockets = SocketsOf(gateway);
    EXPECT_FALSE(gatewaySockets.empty());
    for (const BoundSocket& s : gatewaySockets)
        EXPECT_EQ(s.address, "127.0.0.1") << "the gateway's " << s.protocol << " socket on " << s.address << ":" << s.port;
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(service.RestartRegistrar(2s, &error)) << error;

    EXPECT_EQ(phone.Wait(60s), 0);
    std::vector<std::string> events = phone.CallEvents();
    // Registered again after the restart: a second LGI may come, but the call is one call.
    events.erase(std::remove(events.begin(), events.end(), "LGI"), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"STR,+442079460000", "END,+442079460000", "LGO"}));

    // The gateway ended and charged the call when the BYE reached it: some 20 seconds of it.
    const std::vector<service::CallRecord> calls = RecordedCalls(state, 20s);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dialled, "442079460000");
    EXPECT_GE(calls[0].duration, 18);
    EXPECT_LE(calls[0].duration, 23);
}

TEST(RegistrarRestart, AnInteractiveCallOverTcpOutlivesItAndItsRedKeyReachesTheGateway)
{
    PrivateHome home;
    const std::string state = (home.root() / "state").string();
    up::LocalService service(state);
    std::string error;
    ASSERT_TRUE(service.Start(20s, &error)) << error;
    const std::string folder = (home.root() / "phone").string();
    std::filesystem::create_directories(folder);
    LoggedOnPhone phone(VELLICOR_PROGRAM, folder);
    ASSERT_TRUE(phone.loggedOn()) << phone.failure();

    // Keyed in and placed from the keyboard; the star key types the leading +.
    ASSERT_TRUE(phone.PressKeys({"asterisk", "4", "4", "2", "0", "7", "9", "4", "6", "0", "0", "0", "0", "Return"}));
    ASSERT_TRUE(WaitForCallLogEvent(folder, "STR", 15s)) << "the call did not connect";
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(service.RestartRegistrar(2s, &error)) << error;

    // The phone registers again with the restarted registrar, its call still up.
    const std::string kamcmd = (std::filesystem::path(up::KamailioProgram()).parent_path() / "kamcmd").string();
    const std::string control = kamcmd + " -s unix:" + state + "/kamailio/run/kamailio_ctl ul.dump brief 2>/dev/null";
    const auto registered = [&] {
        std::string dump;
        if (FILE* pipe = popen(control.c_str(), "r")) {
            char chunk[512];
            while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) dump.append(chunk, n);
            pclose(pipe);
        }
        return dump.find(std::string(kDemoCard) + "_") != std::string::npos;
    };
    bool again = false;
    for (int i = 0; i < 300 && !(again = registered()); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(again) << "the phone did not register with the restarted registrar";
    EXPECT_TRUE(RecordedCalls(state, 0ms).empty()) << "the gateway ended the call before its hang-up";
    for (const std::string& e : CallLogEvents(folder))
        EXPECT_FALSE(e.starts_with("END") || e.starts_with("CNL")) << "the phone ended the call: " << e;

    // The red key's Escape: its BYE ends the gateway's call now, not when the phone closes.
    ASSERT_TRUE(phone.PressKeys({"Escape"}));
    const std::vector<service::CallRecord> calls = RecordedCalls(state, 20s);
    ASSERT_EQ(calls.size(), 1u) << "the hang-up's BYE did not reach the gateway";
    EXPECT_EQ(calls[0].dialled, "442079460000");
    EXPECT_GE(calls[0].duration, 6);
    EXPECT_TRUE(WaitForCallLogEvent(folder, "END", 20s));
    std::vector<std::string> events = CallLogEvents(folder);
    std::erase_if(events, [](const std::string& e) {
        return !e.starts_with("STR") && !e.starts_with("END") && !e.starts_with("CNL");
    });
    EXPECT_EQ(events, (std::vector<std::string>{"STR,+442079460000", "END,+442079460000"}));
}

}  // namespace
