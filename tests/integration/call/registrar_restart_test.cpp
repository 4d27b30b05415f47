// vellicor in a call over TCP while the local service's Kamailio is restarted under it: the call
// goes on (its media never went through the registrar), the phone registers again, and the
// hang-up's BYE reaches the gateway over a new connection along the dialog's route set. Neither
// the phone's SIP transport nor the gateway listens beyond loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "local_service.h"
#include "phone_run.h"
#include "process_sockets.h"
#include "support/private_home.h"
#include "web/account_db.h"

namespace {

using namespace std::chrono_literals;

TEST(RegistrarRestart, ACallOverTcpOutlivesIt)
{
    PrivateHome home;
    const std::string state = (home.root() / "state").string();
    up::LocalService service(state);
    std::string error;
    ASSERT_TRUE(service.Start(20s, &error)) << error;
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Settings", "UserLogging", 1);

    // The service lists its TCP proxy first; four seconds into the call it is gone for two.
    PhoneRun phone(home.root().string(), "phone", UnattendedCall("+442079460000", {"-C12"}));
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

    EXPECT_EQ(phone.Wait(40s), 0);
    std::vector<std::string> events = phone.CallEvents();
    // Registered again after the restart: a second LGI may come, but the call is one call.
    events.erase(std::remove(events.begin(), events.end(), "LGI"), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"STR,+442079460000", "END,+442079460000", "LGO"}));

    // The gateway ended and charged the call when the BYE reached it: some 12 seconds of it.
    auto db = service::AccountDb::Open(service::AccountDb::PathIn(state), &error);
    ASSERT_TRUE(db) << error;
    std::vector<service::CallRecord> calls;
    for (int i = 0; i < 50 && calls.empty(); ++i) {
        calls = db->RecentCalls(kDemoCard, 5);
        if (calls.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dialled, "442079460000");
    EXPECT_GE(calls[0].duration, 10);
    EXPECT_LE(calls[0].duration, 15);
}

}  // namespace
