// vellicor itself in unattended runs against the local calling service: it logs on without the
// dialog, calls 5 seconds after registration, ends the call as the number's far end or its own
// times say, logs off and ends; the call log shows what happened, and audio went both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "local_service.h"
#include "support/private_pulse_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kDemoCard = "123456789012";
constexpr const char* kPin = "4321";

// One phone run in a folder of its own (its call log lands below it) with its own runtime folder,
// so runs do not hand their numbers to each other.
class PhoneRun {
public:
    PhoneRun(const std::string& root, const std::string& name, std::vector<std::string> options,
             std::vector<std::string> environment = {})
        : folder_(root + "/" + name)
    {
        fs::create_directories(folder_ + "/run");
        fs::permissions(folder_ + "/run", fs::perms::owner_all);
        const fs::path previous = fs::current_path();
        fs::current_path(folder_);
        up::SpawnOptions spawn;
        spawn.argv = {VELLICOR_PROGRAM};
        spawn.argv.insert(spawn.argv.end(), options.begin(), options.end());
        spawn.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder_ + "/run"};
        spawn.extraEnvironment.insert(spawn.extraEnvironment.end(), environment.begin(), environment.end());
        spawn.outputFile = folder_ + "/output.log";
        process_ = up::ChildProcess::Spawn(spawn, nullptr);
        fs::current_path(previous);
    }
    // Exit status (bounded wait) and the call log's events without their times.
    int Wait(std::chrono::milliseconds timeout) { return process_ ? process_->Wait(timeout) : -1; }
    std::vector<std::string> LogEvents() const
    {
        std::vector<std::string> events;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_ + "/Logs", ec)) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const size_t comma = line.find(',');
                // The rate and balance sessions' lines belong to the service client; the balance
                // fetched at a call's end may land before or after the log-off's LGO.
                if (comma == std::string::npos) continue;
                const std::string event = line.substr(comma + 1);
                if (!event.starts_with("DLG") && !event.starts_with("BAL") && !event.starts_with("LCL"))
                    events.push_back(event);
            }
        }
        return events;
    }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::optional<up::ChildProcess> process_;
};

double RmsOf(const std::string& wav)
{
    // sox prints its statistics on standard error.
    const std::string command = "sox '" + wav + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    char line[256];
    double rms = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "RMS amplitude: %lf", &rms) == 1) break;
    pclose(pipe);
    return rms;
}

class PhoneCalls : public LocalServiceSuite<PhoneCalls> {
protected:
    static void SetUpTestSuite()
    {
        LocalServiceSuite::SetUpTestSuite();
        // Call logs are written in administrator mode with user logging on.
        SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
        SettingsStore::WriteInt("Settings", "UserLogging", 1);
    }
    static std::vector<std::string> Unattended(const std::string& number, std::vector<std::string> more = {})
    {
        std::vector<std::string> options = {"-T", std::string("-B") + kDemoCard, std::string("-P") + kPin,
                                            "-N" + number};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }
};

TEST_F(PhoneCalls, UnattendedRunsEndAsTheirFarEndsSay)
{
    const std::string root = service_->stateDir() + "/phones";
    const std::string tone = root + "/tone.wav";
    fs::create_directories(root);
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + tone + "' synth 20 sine 440 vol 0.5").c_str()), 0);
    const std::string heard = root + "/normal-heard.wav";

    // All at once, each with its own runtime folder: the slowest sets the time.
    PhoneRun normal(root, "normal", Unattended("+442079460000", {"-C5"}),
                    {"PELMORA_TEST_MICROPHONE_FILE=" + tone, "PELMORA_TEST_SPEAKER_FILE=" + heard});
    PhoneRun busy(root, "busy", Unattended("+442079460486"));
    PhoneRun rejected(root, "rejected", Unattended("+442079460404"));
    PhoneRun ringing(root, "ringing", Unattended("+442079460180", {"-R2"}));

    EXPECT_EQ(normal.Wait(40s), 0);
    EXPECT_EQ(normal.LogEvents(), (std::vector<std::string>{"LGI", "STR,+442079460000", "END,+442079460000", "LGO"}));
    EXPECT_EQ(busy.Wait(40s), 0);
    EXPECT_EQ(busy.LogEvents(), (std::vector<std::string>{"LGI", "BSY,+442079460486", "LGO"}));
    EXPECT_EQ(rejected.Wait(40s), 0);
    EXPECT_EQ(rejected.LogEvents(), (std::vector<std::string>{"LGI", "ERR,+442079460404", "LGO"}));
    EXPECT_EQ(ringing.Wait(40s), 0);
    EXPECT_EQ(ringing.LogEvents(),
              (std::vector<std::string>{"LGI", "RNG,+442079460180", "CNL,+442079460180", "LGO"}));

    // The phone heard the gateway's prompt, and the gateway recorded the call.
    EXPECT_GT(RmsOf(heard), 0.01);
    double loudest = 0;
    for (const auto& entry : fs::directory_iterator(service_->stateDir() + "/recordings"))
        if (entry.path().string().ends_with("442079460000.wav")) loudest = std::max(loudest, RmsOf(entry.path()));
    EXPECT_GT(loudest, 0.01);
    // Nothing of the engine's is left in the phone's data folder.
    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Zephlin";
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().starts_with("engine-")) << entry.path();
}

TEST_F(PhoneCalls, CallsPlayAndRecordThroughTheSoundServer)
{
    const std::string root = service_->stateDir() + "/sound";
    fs::create_directories(root);
    PrivatePulseServer pulse(root);
    ASSERT_TRUE(pulse.ready());
    PhoneRun run(root, "pulse", Unattended("+442079460000", {"-C4"}), {"PULSE_SERVER=" + pulse.address()});

    // During the call: one playback and one capture stream on the server, the phone's.
    bool streams = false;
    for (int i = 0; i < 300 && !streams; ++i) {
        streams = pulse.Count("sink-inputs") == 1 && pulse.Count("source-outputs") == 1;
        if (!streams) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(streams) << "no call streams on the sound server";
    const std::optional<std::string> clients = pulse.Pactl("list clients");
    ASSERT_TRUE(clients);
    EXPECT_NE(clients->find("application.name = \"vellicor\""), std::string::npos) << *clients;

    EXPECT_EQ(run.Wait(40s), 0);
    EXPECT_EQ(run.LogEvents(), (std::vector<std::string>{"LGI", "STR,+442079460000", "END,+442079460000", "LGO"}));
    // None after the call.
    EXPECT_EQ(pulse.Count("sink-inputs"), 0);
    EXPECT_EQ(pulse.Count("source-outputs"), 0);
}

}  // namespace
