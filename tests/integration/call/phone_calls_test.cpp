// vellicor itself in unattended runs against the local calling service: it logs on without the
// dialog, calls 5 seconds after registration, ends the call as the number's far end or its own
// times say, logs off and ends; the call log shows what happened, and audio went both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/settings_store.h"
#include "local_service.h"
#include "phone_run.h"
#include "support/private_pulse_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every event matches its pattern, in order; the call-rate session's DLG line runs beside the
// call's set-up, and a call refused at once can end before its answer, so the line may come
// anywhere before the log-off, which waits for it.
void ExpectEvents(std::vector<std::string> events, const std::vector<std::string>& patterns)
{
    std::vector<std::string> expected = patterns;
    const auto isRate = [](const std::string& s) { return s.starts_with("DLG"); };
    const auto rateEvent = std::find_if(events.begin(), events.end(), isRate);
    const auto ratePattern = std::find_if(expected.begin(), expected.end(), isRate);
    if (ratePattern != expected.end()) {
        ASSERT_NE(rateEvent, events.end()) << "no DLG line in " << ::testing::PrintToString(events);
        EXPECT_TRUE(std::regex_match(*rateEvent, std::regex(*ratePattern))) << *rateEvent;
        const auto logOff = std::find(events.begin(), events.end(), "LGO");
        EXPECT_LT(rateEvent - events.begin(), logOff - events.begin()) << "DLG after the log-off";
        events.erase(rateEvent);
        expected.erase(ratePattern);
    }
    ASSERT_EQ(events.size(), expected.size()) << ::testing::PrintToString(events);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(std::regex_match(events[i], std::regex(expected[i])))
            << events[i] << " does not match " << expected[i];
}

// What `pelmora-service admin --state DIR` prints for the words given.
std::string AdminOutput(const std::string& stateDir, const std::string& words)
{
    const std::string command =
        std::string("'") + PELMORA_SERVICE_PROGRAM + "' admin --state '" + stateDir + "' " + words + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

// One figure of sox's statistics of a recording (printed as "label: value"); 0 when unread.
double SoxStat(const std::string& wav, const std::string& label)
{
    // sox prints its statistics on standard error.
    const std::string command = "sox '" + wav + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    char line[256];
    double value = 0;
    const std::string format = label + ": %lf";
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, format.c_str(), &value) == 1) break;
    pclose(pipe);
    return value;
}

double RmsOf(const std::string& wav) { return SoxStat(wav, "RMS amplitude"); }

class PhoneCalls : public LocalServiceSuite<PhoneCalls> {
protected:
    static void SetUpTestSuite()
    {
        LocalServiceSuite::SetUpTestSuite();
        // Call logs are written in administrator mode with user logging on.
        SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
        SettingsStore::WriteInt("Settings", "UserLogging", 1);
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
    PhoneRun normal(root, "normal", UnattendedCall("+442079460000", {"-C5"}),
                    {"PELMORA_TEST_MICROPHONE_FILE=" + tone, "PELMORA_TEST_SPEAKER_FILE=" + heard});
    PhoneRun busy(root, "busy", UnattendedCall("+442079460486"));
    PhoneRun rejected(root, "rejected", UnattendedCall("+442079460404"));
    PhoneRun ringing(root, "ringing", UnattendedCall("+442079460180", {"-R2"}));

    // The rate session names the number in digits and gets the destination's tariff; the call
    // record of the answered call is fetched and logged before the run logs off.
    const std::string rate = R"(DLG,442079460000,USD,0\.02,GBP,0\.016)";
    EXPECT_EQ(normal.Wait(40s), 0);
    ExpectEvents(normal.LogEvents(),
                 {"LGI", rate, "STR,\\+442079460000", "END,\\+442079460000",
                  R"(BAL,\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,442079460000,[5-7],USD,0\.02,0\.02,\d+\.\d+)",
                  R"(LCL,442079460000,GBP,0\.016,0\.016)", "LGO"});
    EXPECT_EQ(busy.Wait(40s), 0);
    ExpectEvents(busy.LogEvents(), {"LGI", R"(DLG,442079460486,USD,0\.02,GBP,0\.016)", "BSY,\\+442079460486", "LGO"});
    EXPECT_EQ(rejected.Wait(40s), 0);
    ExpectEvents(rejected.LogEvents(), {"LGI", R"(DLG,442079460404,USD,0\.02,GBP,0\.016)", "ERR,\\+442079460404", "LGO"});
    EXPECT_EQ(ringing.Wait(40s), 0);
    ExpectEvents(ringing.LogEvents(), {"LGI", R"(DLG,442079460180,USD,0\.02,GBP,0\.016)", "RNG,\\+442079460180",
                                       "CNL,\\+442079460180", "LGO"});

    // The phone heard the gateway's prompt, and the gateway recorded the call.
    EXPECT_GT(RmsOf(heard), 0.01);
    double loudest = 0;
    for (const auto& entry : fs::directory_iterator(service_->stateDir() + "/recordings"))
        if (entry.path().string().ends_with("442079460000.wav")) loudest = std::max(loudest, RmsOf(entry.path()));
    EXPECT_GT(loudest, 0.01);
    // The registrar consumed the Route header naming it: the gateway got the calls without it.
    std::ifstream gatewayOutput(service_->stateDir() + "/logs/gateway-output.log");
    const std::string gatewaySaid((std::istreambuf_iterator<char>(gatewayOutput)), std::istreambuf_iterator<char>());
    EXPECT_EQ(gatewaySaid.find("Route header"), std::string::npos) << gatewaySaid;
    // Nothing of the engine's is left in the phone's data folder.
    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Zephlin";
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().starts_with("engine-")) << entry.path();
}

// A call refused at once can end before its call-rate answer: the run waits for that answer,
// whose tariff line comes before the log-off. The phone's web server is a relay to the service's
// that holds the call-rate answer back.
TEST_F(PhoneCalls, ARunRefusedAtOnceWaitsForItsCallRateAnswer)
{
    httplib::Server relay;
    relay.Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("task") == "MC") std::this_thread::sleep_for(1500ms);
        httplib::Client service("127.0.0.1", service_->webPort());
        if (const auto answer = service.Get(request.target))
            response.set_content(answer->body, answer->get_header_value("Content-Type"));
        else
            response.status = 502;
    });
    const int relayPort = relay.bind_to_any_port("127.0.0.1");
    ASSERT_GT(relayPort, 0);
    std::thread serving([&relay] { relay.listen_after_bind(); });
    const std::string webServer = service_->PhoneSetting("Network", "Web Server");
    SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:" + std::to_string(relayPort));

    PhoneRun busy(service_->stateDir() + "/phones", "slow-rate", UnattendedCall("+442079460486"));
    EXPECT_EQ(busy.Wait(40s), 0);
    ExpectEvents(busy.LogEvents(), {"LGI", R"(DLG,442079460486,USD,0\.02,GBP,0\.016)", "BSY,\\+442079460486", "LGO"});

    SettingsStore::WriteString("Network", "Web Server", webServer);
    relay.stop();
    serving.join();
}

// The index the server gives its sink or source of that name; -1 when it has none.
int ServerIndexOf(const PrivatePulseServer& pulse, const std::string& kind, const std::string& name)
{
    const std::optional<std::string> list = pulse.Pactl("list short " + kind);
    if (!list) return -1;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int index;
        std::string field;
        if (fields >> index >> field && field == name) return index;
    }
    return -1;
}

// The phone's sink inputs or source outputs (the server's own modules have some too): the sink or
// source of each and the client (connection) it came on.
struct PhoneStream {
    int device;
    std::string client;
};
std::vector<PhoneStream> PhoneStreams(const PrivatePulseServer& pulse, const std::string& kind)
{
    std::vector<PhoneStream> streams;
    const std::optional<std::string> list = pulse.Pactl("list short " + kind);
    if (!list) return streams;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int index, device;
        std::string client, driver;
        if (fields >> index >> device >> client >> driver && driver == "protocol-native.c")
            streams.push_back({device, client});
    }
    return streams;
}

std::vector<int> PhoneStreamDevices(const PrivatePulseServer& pulse, const std::string& kind)
{
    std::vector<int> devices;
    for (const PhoneStream& stream : PhoneStreams(pulse, kind)) devices.push_back(stream.device);
    return devices;
}

TEST_F(PhoneCalls, CallsPlayAndRecordThroughTheSoundServer)
{
    const std::string root = service_->stateDir() + "/sound";
    fs::create_directories(root);
    PrivatePulseServer pulse(root);
    ASSERT_TRUE(pulse.ready());
    // A second speaker and microphone, chosen in the settings (the second device of each list):
    // the call must use them, not the server's defaults. The headset's microphone hums an octave
    // above the built-in one, so the far end's recording tells which one it heard. The built-in
    // sine source hands its samples over in bursts of a second or two, which the echo canceller
    // answers with silence to play; the headset's hum comes from a sink's monitor, in the small
    // blocks a real microphone delivers.
    ASSERT_TRUE(pulse.Pactl("load-module module-null-sink sink_name=headset sink_properties=device.description=Headset"));
    ASSERT_TRUE(pulse.Pactl("load-module module-null-sink sink_name=hum sink_properties=device.description=Hum"));
    ASSERT_TRUE(pulse.Pactl("load-module module-sine sink=hum frequency=880"));
    ASSERT_TRUE(pulse.Pactl("load-module module-remap-source master=hum.monitor source_name=headset_mic "
                            "source_properties=device.description=Headset_microphone"));
    const std::string devicesBefore = SettingsStore::GetString("Audio", "Audio Devices", "0,0");
    SettingsStore::WriteString("Audio", "Audio Devices", "2,2");
    std::set<fs::path> recordedBefore;
    for (const auto& entry : fs::directory_iterator(service_->stateDir() + "/recordings"))
        recordedBefore.insert(entry.path());
    PhoneRun run(root, "pulse", UnattendedCall("+442079460000", {"-C8"}), {"PULSE_SERVER=" + pulse.address()});

    // During the call: one playback and one capture stream on the server, the phone's, on the
    // chosen devices.
    bool streams = false;
    for (int i = 0; i < 300 && !streams; ++i) {
        streams = PhoneStreamDevices(pulse, "sink-inputs").size() == 1 &&
                  PhoneStreamDevices(pulse, "source-outputs").size() == 1;
        if (!streams) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(streams) << "no call streams on the sound server";
    const std::optional<std::string> clients = pulse.Pactl("list clients");
    ASSERT_TRUE(clients);
    EXPECT_NE(clients->find("application.name = \"vellicor\""), std::string::npos) << *clients;
    // Both streams on one connection of the phone's, served together at each media tick.
    const std::vector<PhoneStream> playing = PhoneStreams(pulse, "sink-inputs");
    const std::vector<PhoneStream> recording = PhoneStreams(pulse, "source-outputs");
    if (playing.size() == 1 && recording.size() == 1) {
        EXPECT_EQ(playing[0].client, recording[0].client);
    }
    EXPECT_EQ(PhoneStreamDevices(pulse, "sink-inputs"), std::vector<int>{ServerIndexOf(pulse, "sinks", "headset")});
    EXPECT_EQ(PhoneStreamDevices(pulse, "source-outputs"), std::vector<int>{ServerIndexOf(pulse, "sources", "headset_mic")});
    // What the phone plays reaches the headset: its monitor hears the gateway's prompt.
    const std::string heard = root + "/headset-heard.wav";
    std::system(("PULSE_SERVER='" + pulse.address() + "' timeout -s INT 5 parecord --file-format=wav --latency-msec=20 "
                 "-d headset.monitor --rate=8000 --channels=1 '" + heard + "' 2>/dev/null").c_str());
    EXPECT_GT(RmsOf(heard), 0.01);

    EXPECT_EQ(run.Wait(40s), 0);
    SettingsStore::WriteString("Audio", "Audio Devices", devicesBefore);
    ExpectEvents(run.LogEvents(),
                 {"LGI", R"(DLG,442079460000,USD,0\.02,GBP,0\.016)", "STR,\\+442079460000", "END,\\+442079460000",
                  R"(BAL,\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,442079460000,[6-8],USD,0\.02,0\.02,\d+\.\d+)",
                  R"(LCL,442079460000,GBP,0\.016,0\.016)", "LGO"});
    // None after the call.
    EXPECT_TRUE(PhoneStreamDevices(pulse, "sink-inputs").empty());
    EXPECT_TRUE(PhoneStreamDevices(pulse, "source-outputs").empty());
    // What the headset's microphone picked up reached the far end: the gateway recorded its hum.
    std::vector<fs::path> recorded;
    for (const auto& entry : fs::directory_iterator(service_->stateDir() + "/recordings"))
        if (!recordedBefore.contains(entry.path()) && entry.path().string().ends_with("442079460000.wav"))
            recorded.push_back(entry.path());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_GT(RmsOf(recorded[0]), 0.01);
    EXPECT_NEAR(SoxStat(recorded[0], "Rough frequency"), 880, 80);
}

// The echo canceller stands aside in a call whose speaker is worn (the server says so of the
// sink: headphones, a headset, a handset) and runs for any other speaker; the sound flows both ways
// either way. A worn sink by its form factor, then the built-in speaker, a call on each in turn.
TEST_F(PhoneCalls, EchoCancellerStandsAsideForAWornSpeakerOnly)
{
    const std::string root = service_->stateDir() + "/worn";
    fs::create_directories(root);
    PrivatePulseServer pulse(root);
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(pulse.Pactl("load-module module-null-sink sink_name=earphones "
                            "'sink_properties=\"device.description=Earphones device.form_factor=headphone\"'"));
    struct Case {
        const char* speaker;
        const char* devices;  // the settings' choice: the second speaker is the earphones
        bool bypassed;
    };
    const std::string devicesBefore = SettingsStore::GetString("Audio", "Audio Devices", "0,0");
    for (const Case& c : {Case{"earphones", "2,0", true}, Case{PrivatePulseServer::kSpeaker, "1,0", false}}) {
        SCOPED_TRACE(c.speaker);
        SettingsStore::WriteString("Audio", "Audio Devices", c.devices);
        const std::string log = root + "/engine-" + c.speaker + ".log";
        PhoneRun run(root, c.speaker, UnattendedCall("+442079460000", {"-C2"}),
                     {"PULSE_SERVER=" + pulse.address(), "PELMORA_ENGINE_LOG=" + log});
        EXPECT_EQ(run.Wait(40s), 0);
        ExpectEvents(run.CallEvents(), {"LGI", "STR,\\+442079460000", "END,\\+442079460000", "LGO"});
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(std::string("Phone's PulseAudio playback stream open on ") + c.speaker),
                  std::string::npos);
        EXPECT_EQ(text.str().find("set EC bypass mode to [1]") != std::string::npos, c.bypassed);
    }
    SettingsStore::WriteString("Audio", "Audio Devices", devicesBefore);
}

// A call holds the desktop's screen saver off (Inhibit on the session bus) and lets it come
// back when it ends (UnInhibit with the same cookie); a bus and a screen saver of the test's own.
TEST_F(PhoneCalls, ScreenSaverIsHeldOffDuringTheCall)
{
    const std::string root = service_->stateDir() + "/screensaver";
    fs::create_directories(root);
    const std::string address = "unix:path=" + root + "/bus";
    up::SpawnOptions bus;
    bus.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address};
    bus.outputFile = root + "/bus.log";
    std::optional<up::ChildProcess> daemon = up::ChildProcess::Spawn(bus, nullptr);
    ASSERT_TRUE(daemon);
    for (int i = 0; i < 100 && !fs::exists(root + "/bus"); ++i) std::this_thread::sleep_for(50ms);
    up::SpawnOptions fake;
    fake.argv = {FAKE_SCREEN_SAVER_PROGRAM, root + "/saver.log"};
    fake.extraEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + address, "QT_QPA_PLATFORM=offscreen"};
    fake.outputFile = root + "/saver-output.log";
    std::optional<up::ChildProcess> saver = up::ChildProcess::Spawn(fake, nullptr);
    ASSERT_TRUE(saver);
    auto calls = [&] {
        std::vector<std::string> lines;
        std::ifstream in(root + "/saver.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    for (int i = 0; i < 100 && calls().empty(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(calls(), std::vector<std::string>{"ready"});

    PhoneRun run(root, "phone", UnattendedCall("+442079460000", {"-C2"}), {"DBUS_SESSION_BUS_ADDRESS=" + address});
    EXPECT_EQ(run.Wait(40s), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ready", "Inhibit vellicor 1 (A call is in progress)", "UnInhibit 1"}));
    saver->Stop();
    daemon->Stop();
}

// Remembered values that are empty leave the command line's: on a private installation with
// PFlag 1 and Save 1 but nothing remembered, -B and -P log on and the call is made (the service
// charged it; a private installation writes no call log).
TEST_F(PhoneCalls, EmptyRememberedAccountAndPinLeaveTheCommandLines)
{
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 0);
    SettingsStore::WriteInt("Account", "Save", 1);
    SettingsStore::WriteString("Account", "Account", "");
    SettingsStore::WriteInt("Account", "PFlag", 1);
    SettingsStore::WriteString("Account", "Number", "");
    const std::string root = service_->stateDir() + "/phones";
    PhoneRun remembered(root, "remembered", UnattendedCall("+442079460001", {"-C1"}));
    EXPECT_EQ(remembered.Wait(40s), 0);
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Account", "PFlag", 0);
    SettingsStore::WriteInt("Account", "Save", 0);
    EXPECT_TRUE(remembered.LogEvents().empty());
    const std::string calls = AdminOutput(service_->stateDir(), "calls " + std::string(kDemoCard));
    EXPECT_NE(calls.find("+442079460001"), std::string::npos) << calls;
}

// A phone that is not running, started by the desktop's link handler: the link's number is the
// one called (its separators and parameters dropped), as the service's call record shows.
TEST_F(PhoneCalls, APhoneStartedByATelephoneLinkCallsItsNumber)
{
    const std::string root = service_->stateDir() + "/phones";
    PhoneRun linked(root, "linked",
                    {"-T", std::string("-B") + kDemoCard, std::string("-P") + kDemoPin, "-C1",
                     "tel:+44-20-7946-0002;phone-context=example"});
    EXPECT_EQ(linked.Wait(40s), 0);
    const std::string calls = AdminOutput(service_->stateDir(), "calls " + std::string(kDemoCard));
    EXPECT_NE(calls.find("+442079460002"), std::string::npos) << calls;
}

// Option D: a web server name that cannot resolve ends the unattended run at once.
TEST_F(PhoneCalls, OptionDEndsTheRunWhenTheWebServerDoesNotResolve)
{
    const std::string webServer = SettingsStore::GetString("Network", "Web Server", "");
    // A label longer than 63 characters: no resolver is ever asked, nothing leaves the machine.
    SettingsStore::WriteString("Network", "Web Server", std::string(64, 'x') + ".invalid");
    const std::string root = service_->stateDir() + "/phones";
    PhoneRun unresolved(root, "unresolved", UnattendedCall("+442079460000", {"-D"}));
    const int status = unresolved.Wait(40s);
    SettingsStore::WriteString("Network", "Web Server", webServer);
    EXPECT_EQ(status, 2) << "the service was not reached";
    EXPECT_EQ(unresolved.LogEvents(), std::vector<std::string>{});
}

// A phone killed outright leaves its registration behind; one card is one phone, so the newest
// registration replaces it and a phone started again always logs on (five kills in a row: more
// than the registrar's contacts per card).
TEST_F(PhoneCalls, APhoneKilledAndStartedAgainLogsOn)
{
    const std::string root = service_->stateDir() + "/killed";
    // The killed runs call the number that rings for ever: a call they got connected would stay
    // up at the gateway (it hears nothing of a killed phone until its media time-out), and while
    // a call of the card is up the service holds back the record of the card's next call.
    for (int i = 0; i < 5; ++i) {
        PhoneRun killed(root, "run" + std::to_string(i), UnattendedCall("+442079460180", {"-C60"}));
        ASSERT_TRUE(killed.WaitForEvent("LGI", 20s)) << "run " << i << " did not log on";
        killed.Signal(SIGKILL);
        killed.Wait(5s);
    }
    PhoneRun last(root, "last", UnattendedCall("+442079460000", {"-C1"}));
    EXPECT_EQ(last.Wait(40s), 0);
    ExpectEvents(last.LogEvents(),
                 {"LGI", R"(DLG,442079460000,USD,0\.02,GBP,0\.016)", "STR,\\+442079460000", "END,\\+442079460000",
                  R"(BAL,.*)", R"(LCL,.*)", "LGO"});
}

}  // namespace
