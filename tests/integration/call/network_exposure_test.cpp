// What vellicor sends on the network in a whole run (log-on, registration, a call, log-off)
// against the local service on loopback, seen by strace: no datagram and no TCP connection goes
// to a host other than the configured web server and proxy. The engine's local-address probe
// (a UDP socket connected toward its maker's public address) is allowed as long as nothing is
// sent on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/settings_store.h"
#include "local_service.h"
#include "phone_run.h"
#include "support/private_home.h"

namespace {

using namespace std::chrono_literals;

bool Loopback(const std::string& address)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// The addresses one traced connect, sendto, sendmsg or sendmmsg names: its socket's peer (strace's
// -yy shows a connected socket as [local->peer]) and every socket address among its arguments.
std::vector<std::string> AddressesOf(const std::string& line)
{
    static const std::regex argument(R"re(inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)")re");
    static const std::regex peer(R"re(<(?:UDP|TCP)v?6?:\[.*->\[?([0-9a-fA-F.:]+?)\]?:[0-9]+\]>)re");
    std::vector<std::string> addresses;
    std::smatch m;
    if (std::regex_search(line, m, peer)) addresses.push_back(m[1]);
    for (auto it = std::sregex_iterator(line.begin(), line.end(), argument); it != std::sregex_iterator(); ++it)
        addresses.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return addresses;
}

TEST(NetworkExposure, NothingLeavesForAHostNotConfigured)
{
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here (ptrace not permitted)";
    PrivateHome home;
    const std::string state = (home.root() / "state").string();
    up::LocalService service(state);
    std::string error;
    ASSERT_TRUE(service.Start(20s, &error)) << error;
    ASSERT_EQ(service.addresses().host, "127.0.0.1") << "the service's addresses are the configured ones";
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Settings", "UserLogging", 1);

    const std::string trace = (home.root() / "network.trace").string();
    // LeakSanitizer cannot stop the threads of a traced process: no leak check in this run. A
    // stopped strace leaves its tracee running, so timeout bounds the phone itself.
    PhoneRun phone(home.root().string(), "phone", UnattendedCall("+442079460000", {"-C3"}), {"LSAN_OPTIONS=detect_leaks=0"},
                   {"strace", "-f", "--seccomp-bpf", "-yy", "-qq", "-e", "signal=none", "-e",
                    "trace=connect,sendto,sendmsg,sendmmsg", "-o", trace, "timeout", "-k", "2", "35"});
    ASSERT_EQ(phone.Wait(40s), 0) << "the run did not place its call; see " << phone.folder() << "/output.log";
    const std::vector<std::string> events = phone.CallEvents();
    ASSERT_NE(std::find(events.begin(), events.end(), "END,+442079460000"), events.end());

    std::ifstream in(trace);
    int sent = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<... ") != std::string::npos) continue;  // the end of a call already read
        const bool udpConnect = line.find(" connect(") != std::string::npos && line.find("<UDP") != std::string::npos;
        if (line.find(" send") != std::string::npos) ++sent;
        for (const std::string& address : AddressesOf(line))
            EXPECT_TRUE(Loopback(address) || udpConnect) << "toward " << address << ": " << line;
    }
    EXPECT_GT(sent, 0) << "nothing traced in " << trace;
}

}  // namespace
