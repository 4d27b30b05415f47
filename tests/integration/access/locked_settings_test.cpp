// A logged-on vellicor while another program holds the settings database locked for 10 seconds:
// a call placed and ended, the speaker made softer, a log-off and a new log-on, and the phone
// closed, all during the lock. The access interface answers within 2 s throughout, and every
// value the phone wrote meanwhile is in the database once the lock is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "local_service.h"
#include "registry/registry.h"
#include "support/logged_on_phone.h"
#include "support/settings_lock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LockedSettings : public LocalServiceSuite<LockedSettings> {
protected:
    // pelmora-ctl with the phone's runtime folder; its standard output, and how long it took.
    struct Run {
        bool ok = false;
        std::string out;
        Clock::duration took{};
    };
    static Run Ctl(const std::string& runtime, const std::vector<std::string>& args) {
        std::string command = "XDG_RUNTIME_DIR='" + runtime + "' timeout 20 '" PELMORA_CTL_PROGRAM "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        Run run;
        const auto start = Clock::now();
        if (FILE* out = popen(command.c_str(), "r")) {
            char chunk[256];
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;) run.out.append(chunk, n);
            run.ok = pclose(out) == 0;
        }
        run.took = Clock::now() - start;
        return run;
    }
};

// Asks the phone, over and over until stopped, whether this client is bound (an answer from its
// window thread); keeps the longest wait, the longest time without an answer and whether every
// question was answered.
class Prober {
public:
    explicit Prober(std::string runtime) : runtime_(std::move(runtime)), thread_([this] { Loop(); }) {}
    ~Prober() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Clock::duration longest() const { return longest_; }
    Clock::duration longestSilence() const { return longestSilence_; }
    int unanswered() const { return unanswered_; }
    int asked() const { return asked_; }

private:
    void Loop() {
        auto answered = Clock::now();
        for (int i = 0; i < 1000 && !stop_; ++i) {
            const auto start = Clock::now();
            std::string command = "XDG_RUNTIME_DIR='" + runtime_ + "' timeout 20 '" PELMORA_CTL_PROGRAM "' query >/dev/null";
            if (std::system(command.c_str()) == 0)
                answered = Clock::now();
            else
                ++unanswered_;
            longest_ = std::max(longest_, Clock::now() - start);
            longestSilence_ = std::max(longestSilence_, Clock::now() - answered);
            ++asked_;
            std::this_thread::sleep_for(200ms);
        }
    }
    std::string runtime_;
    std::atomic<bool> stop_{false};
    Clock::duration longest_{};
    Clock::duration longestSilence_{};
    int unanswered_ = 0;
    int asked_ = 0;
    std::thread thread_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST_F(LockedSettings, ThePhoneAnswersAndLosesNoSettingWhileTheOtherProgramHoldsTheLock) {
    const std::string folder = service_->stateDir() + "/phone";
    // No pop-up window to take the keys meant for the phone.
    SettingsStore::WriteInt("Settings", "DisplayPopups", 0);
    LoggedOnPhone phone(VELLICOR_PROGRAM, folder);
    ASSERT_TRUE(phone.loggedOn()) << phone.failure();
    // Values the phone will write again during the lock, changed behind its back beforehand.
    SettingsStore::WriteString("Account", "Account", "stale");
    SettingsStore::WriteInt("Account", "Save", 7);
    SettingsStore::WriteString("Network\\Last Connect", "Web Server", "stale.example");
    platform::reg::ResetConnections();

    SettingsLock other;
    ASSERT_TRUE(other.holding());
    const auto locked = Clock::now();
    Prober prober(phone.runtime());

    Run placed = Ctl(phone.runtime(), {"bind", "number", "+442079460000", "call"});
    EXPECT_EQ(placed.out, "2\n1\n");
    EXPECT_LT(placed.took, 2s) << "bind and call took " << Seconds(placed.took) << " s";
    std::string state;
    for (int i = 0; i < 50 && (state = Ctl(phone.runtime(), {"bind", "state"}).out).find("in_call=1") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(state.find("in_call=1"), std::string::npos) << state;
    EXPECT_TRUE(Ctl(phone.runtime(), {"bind", "volume", "down", "hangup"}).ok);
    for (int i = 0; i < 50 && (state = Ctl(phone.runtime(), {"bind", "state"}).out).find("in_call=0") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(state.find("in_call=0"), std::string::npos) << state;
    EXPECT_TRUE(phone.LogOffAndOn()) << "the phone did not log on again";
    const Run bound = Ctl(phone.runtime(), {"bind", "state"});
    EXPECT_TRUE(bound.ok && bound.out.starts_with("2\nnumber=")) << bound.out;
    EXPECT_LT(bound.took, 2s);
    prober.Stop();
    std::printf("lock held %.1f s so far; %d questions to the phone, %d unanswered, the longest answer %.2f s, "
                "the longest time without one %.2f s\n",
                Seconds(Clock::now() - locked), prober.asked(), prober.unanswered(), Seconds(prober.longest()),
                Seconds(prober.longestSilence()));
    EXPECT_EQ(prober.unanswered(), 0);
    EXPECT_LT(prober.longest(), 2s);

    // Closed while the lock is still held: the call list and the volumes are saved on the way out.
    ASSERT_LT(Clock::now() - locked, 10s) << "the steps outlasted the lock; a slower machine needs a longer one";
    kill(phone.pid(), SIGTERM);
    std::this_thread::sleep_until(locked + 10s);
    ASSERT_TRUE(other.Release());
    for (int i = 0; i < 150 && kill(phone.pid(), 0) == 0; ++i) std::this_thread::sleep_for(100ms);

    platform::reg::ResetConnections();
    EXPECT_EQ(SettingsStore::GetString("Call List", "Nu0", ""), "442079460000");
    EXPECT_LT(SettingsStore::GetInt("Audio", "Spk Volume", 65535), 65535) << "the softer speaker";
    EXPECT_EQ(SettingsStore::GetString("Account", "Account", "stale"), "");
    EXPECT_EQ(SettingsStore::GetInt("Account", "Save", 7), 0);
    EXPECT_NE(SettingsStore::GetString("Network\\Last Connect", "Web Server", "stale.example"), "stale.example");
}

}  // namespace
