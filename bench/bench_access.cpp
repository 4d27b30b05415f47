// The access interface of a logged-on vellicor (local service, private X display): a whole
// `pelmora-ctl bind state` run and the state round trip inside one client (median, 95th
// percentile), then 1,000 kind-2 keys (each with its kind 3) at full speed and paced at 1,000 a
// second, with the window's answer time to another sender measured meanwhile.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "child_process.h"
#include "integration/access_api.h"
#include "local_service.h"
#include "support/logged_on_phone.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace access_api;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %7.3f ms  p95 %7.3f ms  max %7.3f ms  (%zu)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back(), ms.size());
}

// How long the window takes to answer a request while something else keeps it busy.
class LagProbe {
public:
    explicit LagProbe(WindowHandle phone) : thread_([this, phone] {
        const uint32_t request = platform::ipc::RegisterWindowMessage(kRegisterMessageName);
        while (!stop_) {
            const auto t = Clock::now();
            platform::ipc::SendMessage(phone, request, kRequestQuery, 0, 2000);
            samples_.push_back(Ms(Clock::now() - t));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    std::vector<double> Stop() {
        stop_ = true;
        thread_.join();
        return samples_;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<double> samples_;
    std::thread thread_;
};

void Keys(AccessClient& client, const char* what, std::chrono::microseconds pace) {
    client.Send(kNumber, EncodeNumber(""));
    LagProbe probe(client.phone());
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        const char key = static_cast<char>('0' + i % 10);
        client.SendChar(kKeyDown, key);
        client.SendChar(kKeyUp, key);
        if (i % 40 == 39) client.Send(kNumber, EncodeNumber(""));  // the display holds 42 characters
        if (pace.count() > 0) std::this_thread::sleep_until(start + pace * (i + 1));
    }
    const double seconds = Ms(Clock::now() - start) / 1000;
    std::printf("%-44s %7.0f keys/s\n", what, 1000 / seconds);
    Print("  window answer time meanwhile", probe.Stop());
    while (client.NextEvent(200)) {}  // the number notifications of the burst
}

}  // namespace

int main(int argc, char** argv) {
    PrivateHome home;
    std::string error;
    auto service = LocalServiceProcess::Start(&error);
    if (!service) {
        std::fprintf(stderr, "local service: %s\n", error.c_str());
        return 1;
    }
    LoggedOnPhone phone(VELLICOR_PROGRAM, service->stateDir() + "/phone");
    if (!phone.loggedOn()) {
        std::fprintf(stderr, "the phone did not log on\n");
        return 1;
    }
    home.Set("XDG_RUNTIME_DIR", phone.runtime());
    QCoreApplication app(argc, argv);

    std::vector<double> runs;
    for (int i = 0; i < 40; ++i) {
        up::SpawnOptions spawn;
        spawn.argv = {PELMORA_CTL_PROGRAM, "bind", "state"};
        spawn.outputFile = "/dev/null";
        const auto t = Clock::now();
        auto ctl = up::ChildProcess::Spawn(spawn, nullptr);
        if (!ctl || ctl->Wait(std::chrono::seconds(10)) != 0) {
            std::fprintf(stderr, "pelmora-ctl failed\n");
            return 1;
        }
        runs.push_back(Ms(Clock::now() - t));
    }
    Print("pelmora-ctl bind state (whole run)", runs);

    // What pelmora-ctl does, without starting a process: a new client finds the phone, binds,
    // asks the state and unbinds.
    std::vector<double> fresh;
    for (int i = 0; i < 200; ++i) {
        const auto t = Clock::now();
        AccessClient once;
        if (once.Bind() != kBindBound || !once.State() || once.Unbind() != 1) return 1;
        fresh.push_back(Ms(Clock::now() - t));
    }
    Print("new client: find, bind, state, unbind", fresh);

    AccessClient client;
    if (client.Bind() != kBindBound) {
        std::fprintf(stderr, "cannot bind\n");
        return 1;
    }
    std::vector<double> trips;
    for (int i = 0; i < 2000; ++i) {
        const auto t = Clock::now();
        if (!client.State()) return 1;
        trips.push_back(Ms(Clock::now() - t));
    }
    Print("state round trip (kind 16 to notification 1)", trips);

    Keys(client, "kind-2 keys at full speed", std::chrono::microseconds(0));
    Keys(client, "kind-2 keys paced at 1,000 a second", std::chrono::microseconds(1000));
    client.Send(kNumber, EncodeNumber(""));
    client.Unbind();
    return 0;
}
