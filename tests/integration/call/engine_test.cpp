// RtcEngine against the local calling service (Kamailio and the gateway): registration with the
// profile's credentials, the session reports of each kind of far end, hanging up while ringing,
// and the asynchronous shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "call/provisioning_profile.h"
#include "call/rtc_engine.h"
#include "support/loaded_rtc_engine.h"
#include "core/service_settings.h"
#include "core/settings_store.h"
#include "local_service.h"
#include "loopback.h"
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Card number and PIN also form the SIP user, joined by underscores as in 123456789012_4321_P. The
// incoming-call and shutdown tests spell that text out themselves, so it has to stay in step with
// what BuildUserUri makes.
constexpr const char* kDemoCard = "123456789012";
constexpr const char* kPin = "4321";

// The record's numbers depend on kind: state 5 is a transport error in a registration report but
// the end of the call in a session report, and a media report carries its on or off in status.
struct Event {
    uint64_t kind;
    RtcStateRecord record;
};

// Collects an engine's reports and lets a test wait for them in order. The engine's callback holds
// this object's address, so a harness has to stay where it was built.
class EngineHarness {
public:
    EngineHarness()
        : loaded(LoadedRtcEngine([this](uint64_t kind, int64_t lParam) { events.push_back({kind, UnpackRtcRecord(lParam)}); })),
          engine(*loaded)
    {
    }
    // Runs the event loop until an event of kind (and state, when >= 0) arrives; false on time-out.
    std::optional<Event> WaitFor(uint64_t kind, int state = -1, std::chrono::milliseconds timeout = 10s)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout.count()) {
            while (!events.empty()) {
                // Each event leaves the queue whether it matches or not, so waits must be written
                // in the order the reports come: waiting for state 0 first would swallow a state 4
                // that precedes it. Events behind the match stay queued for the next call.
                const Event e = events.front();
                events.pop_front();
                seen.push_back(e);
                if (e.kind == kind && (state < 0 || e.record.state == state)) return e;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return std::nullopt;
    }
    // Both containers are declared before the engine: they exist before the callback can first
    // run, and, as members are destroyed in reverse order, they outlive the engine.
    std::deque<Event> events;
    std::vector<Event> seen;
    std::unique_ptr<RtcEngine> loaded;
    RtcEngine& engine;
};

class Engine : public LocalServiceSuite<Engine> {
protected:
    void SetUp() override
    {
        LocalServiceSuite::SetUp();
        // A skip in the base SetUp returns only from that function, so it is checked here before
        // service_ is used.
        if (IsSkipped()) return;
        dataFolder_ = service_->stateDir() + "/phone-data";
    }
    std::string Proxy() const { return "127.0.0.1:" + std::to_string(service_->sipPort()); }
    std::string UserUri(const char* pin = kPin) const
    {
        return BuildUserUri(kDemoCard, pin, ServiceSettings::SipDomain());
    }
    // A started engine registered at the service.
    void StartRegistered(EngineHarness& h)
    {
        // A failed ASSERT leaves only this helper; the failure is recorded, but the calling test
        // goes on with its next line.
        ASSERT_EQ(h.engine.Start(dataFolder_), 0);
        ASSERT_EQ(h.engine.Register(UserUri(), Proxy(), "TCP"), 0);
        ASSERT_TRUE(h.WaitFor(kRtcRegistration, 2)) << "not registered";
    }

    std::string dataFolder_;
};

TEST_F(Engine, RegistersWithTheProfileAndUnregisters)
{
    EngineHarness h;
    StartRegistered(h);
    // StartRegistered waited for state 2 and put everything before it into seen, so the front is
    // the engine's very first report.
    EXPECT_EQ(h.seen.front().record.state, 1);
    EXPECT_NE(h.engine.LastProfile().find("uri=\"" + UserUri() + "\""), std::string::npos);
    EXPECT_EQ(h.engine.Register(UserUri(), Proxy(), "TCP"), 1) << "a profile is enabled already";
    ASSERT_EQ(h.engine.Unregister(), 0);
    // Unregistering is reported in two steps, 4 and then 0; the next Register comes only after the
    // 0.
    ASSERT_TRUE(h.WaitFor(kRtcRegistration, 4));
    ASSERT_TRUE(h.WaitFor(kRtcRegistration, 0));
    EXPECT_EQ(h.engine.Register(UserUri(), Proxy(), "TCP"), 0) << "free for a new profile";
    EXPECT_TRUE(h.WaitFor(kRtcRegistration, 2));
}

TEST_F(Engine, RegistersOverUdpToo)
{
    EngineHarness h;
    ASSERT_EQ(h.engine.Start(dataFolder_), 0);
    ASSERT_EQ(h.engine.Register(UserUri(), Proxy(), "UDP"), 0);
    EXPECT_TRUE(h.WaitFor(kRtcRegistration, 2));
    ASSERT_EQ(h.engine.Call(1, "+442079460000", 0), 0);
    EXPECT_TRUE(h.WaitFor(kRtcSession, 4));
    ASSERT_EQ(h.engine.HangUp(), 0);
    EXPECT_TRUE(h.WaitFor(kRtcSession, 5));
}

TEST_F(Engine, RefusedPasswordAndDeadProxyAreTold)
{
    // Nobody listening: a transport error (5). A wrong profile password: the registrar's answer (3).
    EngineHarness h;
    ASSERT_EQ(h.engine.Start(dataFolder_), 0);
    ASSERT_EQ(h.engine.Register(UserUri(), "127.0.0.1:1", "TCP"), 0);
    EXPECT_TRUE(h.WaitFor(kRtcRegistration, 5));
    ASSERT_EQ(h.engine.Unregister(), 0);

    const std::string password = ServiceSettings::ProfilePassword();
    // Register takes the password from the settings while it runs, so the right one can go back as
    // soon as it returns, before the registrar has answered. The 401 below shows that the wrong
    // one was sent.
    SettingsStore::WriteString(ServiceSettings::kSection, "Profile Password", "wrong");
    ASSERT_EQ(h.engine.Register(UserUri(), Proxy(), "TCP"), 0);
    SettingsStore::WriteString(ServiceSettings::kSection, "Profile Password", password);
    const auto refused = h.WaitFor(kRtcRegistration, 3);
    ASSERT_TRUE(refused);
    EXPECT_EQ(SipStatusCode(refused->record.status), 401);
    ASSERT_EQ(h.engine.Unregister(), 0);

    // A PIN cannot move the identity to another domain.
    EXPECT_EQ(h.engine.Register(UserUri("4321@evil.example"), Proxy(), "TCP"), -1);
}

TEST_F(Engine, TlsProxyWithAnUntrustedCertificateIsNotUsed)
{
    // A TLS listener whose self-signed certificate no authority vouches for.
    const std::string dir = service_->stateDir() + "/untrusted-tls";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=DNS:127.0.0.1,IP:127.0.0.1 -keyout '" + dir + "/key.pem' -out '" + dir +
                           "/cert.pem' >/dev/null 2>&1").c_str()),
              0);
    const int port = up::FreeLoopbackPort("127.0.0.1", false);
    up::SpawnOptions spawn;
    spawn.argv = {"openssl", "s_server", "-www", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", dir + "/cert.pem",
                  "-key", dir + "/key.pem"};
    spawn.outputFile = dir + "/s_server.log";
    auto server = up::ChildProcess::Spawn(spawn, nullptr);
    ASSERT_TRUE(server);
    // It says ACCEPT once it listens (bounded: 100 looks, 50 ms apart).
    for (int i = 0; i < 100; ++i) {
        std::ifstream log(dir + "/s_server.log");
        if (std::string((std::istreambuf_iterator<char>(log)), {}).find("ACCEPT") != std::string::npos) break;
        usleep(50000);
    }
    EngineHarness h;
    ASSERT_EQ(h.engine.Start(dataFolder_), 0);
    ASSERT_EQ(h.engine.Register(UserUri(), "127.0.0.1:" + std::to_string(port), "TLS"), 0);
    // The profile must still ask for TLS, so the error awaited next belongs to a TLS attempt and
    // not to another transport.
    EXPECT_NE(h.engine.LastProfile().find("protocol=\"TLS\" auth=\"basic\" role="), std::string::npos);
    EXPECT_TRUE(h.WaitFor(kRtcRegistration, 5, 15s)) << "the certificate was not checked";
}

TEST_F(Engine, SessionReportsByFarEnd)
{
    // The reports must match exactly, in order and number. The flag also marks the answered calls,
    // and so decides which media reports are expected.
    struct Case {
        const char* number;
        std::vector<std::pair<int, int>> reports;  // state, SIP status
        bool hangUpWhenConnected;
    };
    const Case cases[] = {
        {"+442079460000", {{3, 0}, {4, 0}, {5, 0}}, true},
        {"+442079460001", {{3, 0}, {3, 180}, {4, 0}, {5, 0}}, true},
        {"+442079460183", {{3, 0}, {3, 183}, {4, 0}, {5, 0}}, true},
        {"+442079460486", {{3, 0}, {5, 486}}, false},
        {"+442079460404", {{3, 0}, {5, 404}}, false},
    };
    EngineHarness h;
    StartRegistered(h);
    for (const Case& c : cases) {
        // Drops the previous call's media reports, which would otherwise be counted for this one.
        h.seen.clear();
        ASSERT_EQ(h.engine.Call(1, c.number, 0), 0) << c.number;
        EXPECT_EQ(h.engine.Call(1, c.number, 0), -1) << "one call at a time";
        std::vector<std::pair<int, int>> got;
        for (;;) {
            // Takes session reports of any state; the 15 seconds apply to each report, not to the
            // whole call.
            auto e = h.WaitFor(kRtcSession, -1, 15s);
            ASSERT_TRUE(e) << c.number;
            got.emplace_back(e->record.state, SipStatusCode(e->record.status));
            if (e->record.state == 4 && c.hangUpWhenConnected) {
                EXPECT_EQ(h.engine.SendDigit(5), 0);
                ASSERT_EQ(h.engine.HangUp(), 0);
            }
            if (e->record.state == 5) break;
        }
        EXPECT_EQ(got, c.reports) << c.number;
        // Answered calls start their audio and stop it at the end; the others never start it.
        std::vector<uint32_t> media;
        // Nothing is read after state 5, so the audio's stop has to be reported before the end of
        // the session: an answered call gives 1, 0.
        for (const Event& e : h.seen)
            if (e.kind == kRtcMedia) media.push_back(e.record.status);
        const std::vector<uint32_t> expected = c.hangUpWhenConnected ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{};
        EXPECT_EQ(media, expected) << c.number;
    }
}

TEST_F(Engine, HangingUpWhileRingingCancels)
{
    EngineHarness h;
    StartRegistered(h);
    ASSERT_EQ(h.engine.Call(1, "+442079460180", 0), 0);
    // The first state 3 is the call going out, with status 0; the second is the far end's 180.
    // Hanging up after the first alone would not test a ringing phone.
    ASSERT_TRUE(h.WaitFor(kRtcSession, 3, 10s));
    auto ringing = h.WaitFor(kRtcSession, 3, 10s);
    ASSERT_TRUE(ringing);
    EXPECT_EQ(SipStatusCode(ringing->record.status), 180);
    ASSERT_EQ(h.engine.HangUp(), 0);
    auto ended = h.WaitFor(kRtcSession, 5, 10s);
    ASSERT_TRUE(ended);
    // The phone's own hang-up ends with a plain 0; the 487 that SIP gives a cancelled INVITE is
    // not passed on.
    EXPECT_EQ(ended->record.status, 0u);
}

TEST_F(Engine, IncomingCallIsReportedButNeverAnswered)
{
    EngineHarness h;
    StartRegistered(h);
    // Another card calls this phone's user and gives up a second after it rings.
    Sipp caller(*service_, "cancel.xml", std::string(kDemoCard) + "_" + kPin + "_P",
                {"-key", "caller", "777700000009_1111_P", "-d", "1000"});
    auto incoming = h.WaitFor(kRtcSession, 1, 15s);
    ASSERT_TRUE(incoming);
    EXPECT_EQ(h.engine.Call(1, "+442079460000", 0), -1) << "the incoming session is current";
    auto ended = h.WaitFor(kRtcSession, 5, 15s);
    ASSERT_TRUE(ended);
    const SippResult result = caller.Finish();
    EXPECT_EQ(result.status, 0);
    // The caller saw ringing, the 200 to its CANCEL and the 487 to its INVITE, but no 200 to the
    // INVITE itself, which would have meant an answer.
    EXPECT_EQ(result.events, (std::vector<std::string>{"180", "cancel-200", "487"}));
    EXPECT_EQ(h.engine.Call(1, "+442079460000", 0), 0) << "free again";
}

TEST_F(Engine, ShutsDownAsynchronouslyAndLeavesNoFiles)
{
    // Declared outside the block so that the path survives the harness, whose destruction must
    // remove the folder. Shutdown alone leaves it in place, which lets its files be searched
    // first.
    std::filesystem::path folder;
    {
        EngineHarness h;
        StartRegistered(h);
        ASSERT_EQ(h.engine.Call(1, "+442079460000", 0), 0);
        ASSERT_TRUE(h.WaitFor(kRtcSession, 4, 10s));
        // Beside it only the installation's SIP instance identifier, which names no card.
        for (const auto& entry : std::filesystem::directory_iterator(dataFolder_))
            if (entry.path().filename().string().starts_with("engine-")) folder = entry.path();
        ASSERT_FALSE(folder.empty());
        // The mask drops the set-user, set-group and sticky bits, so only the 0700 part is
        // compared.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        ASSERT_EQ(h.engine.PrepareShutdown(), 0);
        EXPECT_TRUE(h.WaitFor(kRtcClientCleanupDone, -1, 5s));
        EXPECT_FALSE(h.engine.Running());
        // Nothing the engine wrote holds the card's identity.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text.find(std::string(kDemoCard) + "_" + kPin), std::string::npos) << entry.path();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace

// The tests bring their own main because WaitFor runs Qt's event loop, which needs an application
// object that lives until the last test is done.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
