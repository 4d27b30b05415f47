// RtcEngine against SIPp far ends that answer exactly as each case says: 180 versus 183 with
// early media, 486, 404, a normal BYE from either side, and digits sent as the answer numbers
// telephone-event.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "call/provisioning_profile.h"
#include "call/rtc_engine.h"
#include "support/loaded_rtc_engine.h"
#include "child_process.h"
#include "loopback.h"
#include "support/private_home.h"

namespace {

using namespace std::chrono_literals;

struct Case {
    const char* name;
    const char* provisional;  // 180, 183 or -
    const char* final;        // 200, 486 or 404
    const char* hangup;       // who ends an answered call: near or far
    std::vector<std::pair<int, int>> reports;  // state, SIP status
    const char* codec = "0";  // what the far end's SDP takes
    const char* codecName = "PCMU/8000";
};

// Bounded: 100 tries, 50 ms apart.
bool TcpPortOpen(int port)
{
    for (int i = 0; i < 100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (open) return true;
        usleep(50000);
    }
    return false;
}

// A UDP socket on a free loopback port, for the phone's RTP.
struct RtpListener {
    RtpListener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~RtpListener() { close(fd); }
    // The RTP packets received so far, as (payload type, first payload byte).
    std::vector<std::pair<int, int>> Packets() const
    {
        std::vector<std::pair<int, int>> packets;
        unsigned char datagram[2048];
        for (ssize_t n; (n = recv(fd, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;)
            if (n > 12 && (datagram[0] & 0xC0) == 0x80) packets.emplace_back(datagram[1] & 0x7F, datagram[12]);
        return packets;  // RTP version 2; STUN starts with 0
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int port = 0;
};

// rtpPort: where the far end's answer asks for the phone's RTP; 0 for SIPp's own media port.
// digit: sent once the call is connected, half a second before the phone hangs up.
std::vector<std::pair<int, int>> RunCall(const Case& c, const std::string& folder, int rtpPort = 0, int digit = -1)
{
    const int port = up::FreeLoopbackPort("127.0.0.1", true);
    const int mediaPort = up::FreeLoopbackPortBlock("127.0.0.1", 4);
    up::SpawnOptions spawn;
    spawn.argv = {"sipp", "-sf", std::string(SCENARIO_DIR) + "/far_end.xml", "-t", "t1", "-i", "127.0.0.1",
                  "-p", std::to_string(port), "-mp", std::to_string(mediaPort),
                  "-key", "rtp_port", std::to_string(rtpPort ? rtpPort : mediaPort),
                  "-m", "2", "-nostdin", "-timeout", "20s", "-key", "provisional", c.provisional,
                  "-key", "final", c.final, "-key", "codec", c.codec, "-key", "codec_name", c.codecName,
                  "-trace_err", "-error_file",
                  folder + "/sipp-" + c.name + "-errors.log", "-trace_msg", "-message_file",
                  folder + "/sipp-" + c.name + "-messages.log"};
    spawn.outputFile = folder + "/sipp-" + c.name + ".log";
    auto sipp = up::ChildProcess::Spawn(spawn, nullptr);
    if (!sipp) return {};

    std::deque<RtcStateRecord> sessions;
    bool registered = false;
    auto loaded = LoadedRtcEngine([&](uint64_t kind, int64_t lParam) {
        if (kind == kRtcSession) sessions.push_back(UnpackRtcRecord(lParam));
        if (kind == kRtcRegistration && UnpackRtcRecord(lParam).state == 2) registered = true;
    });
    RtcEngine& engine = *loaded;
    std::vector<std::pair<int, int>> got;
    if (engine.Start(folder) != 0) return got;
    // SIPp binds its port a moment after it starts.
    if (!TcpPortOpen(port)) return got;
    if (engine.Register(BuildUserUri("123456789012", "4321", "far.example"), "127.0.0.1:" + std::to_string(port),
                        "TCP") != 0)
        return got;
    QElapsedTimer clock;
    clock.start();
    while (!registered && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!registered || engine.Call(1, "+442079460000", 0) != 0) return got;
    clock.restart();
    std::optional<qint64> hangUpAt;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (hangUpAt && clock.elapsed() >= *hangUpAt) {
            hangUpAt.reset();
            engine.HangUp();
        }
        if (sessions.empty()) continue;
        const RtcStateRecord r = sessions.front();
        sessions.pop_front();
        got.emplace_back(r.state, SipStatusCode(r.status));
        if (r.state == 4 && std::string(c.hangup) == "near") {
            if (digit >= 0) engine.SendDigit(digit);
            hangUpAt = clock.elapsed() + (digit >= 0 ? 500 : 0);
        }
        if (r.state == 5) break;
    }
    EXPECT_EQ(sipp->Wait(10s), 0) << c.name << ": the far end's scenario failed, see " << spawn.outputFile;
    return got;
}

TEST(FarEnd, SessionReportsFollowTheFarEndsAnswers)
{
    PrivateHome home;
    const Case cases[] = {
        {"ringing", "180", "200", "near", {{3, 0}, {3, 180}, {4, 0}, {5, 0}}},
        {"early-media", "183", "200", "near", {{3, 0}, {3, 183}, {4, 0}, {5, 0}}},
        {"answered-at-once", "-", "200", "far", {{3, 0}, {4, 0}, {5, 0}}},
        {"busy", "180", "486", "near", {{3, 0}, {3, 180}, {5, 486}}},
        {"not-found", "-", "404", "near", {{3, 0}, {5, 404}}},
    };
    const std::string folder = std::getenv("FAR_END_KEEP") ? std::getenv("FAR_END_KEEP") : home.data().string();
    for (const Case& c : cases) EXPECT_EQ(RunCall(c, folder), c.reports) << c.name;
}

TEST(FarEnd, DigitsGoOutWithTheAnswersTelephoneEventNumber)
{
    // The phone offers telephone-event as 99; the far end's 183 and 200 answer it as 101. The
    // ringing report's tone 16 goes out in the early media, digit 5 in the call.
    PrivateHome home;
    RtpListener rtp;
    ASSERT_NE(rtp.port, 0);
    const Case renumbered{"renumbered", "183", "200", "near", {{3, 0}, {3, 183}, {4, 0}, {5, 0}}};
    EXPECT_EQ(RunCall(renumbered, home.data().string(), rtp.port, 5), renumbered.reports);
    std::set<int> eventTypes;
    std::set<int> events;
    for (const auto& [type, first] : rtp.Packets()) {
        if (type == 0) continue;  // PCMU, the call's codec
        eventTypes.insert(type);
        events.insert(first);
    }
    EXPECT_EQ(eventTypes, std::set<int>{101});
    EXPECT_EQ(events, (std::set<int>{5, 16}));
}

TEST(FarEnd, AFarEndThatTakesOnlyG722GetsItsCall)
{
    PrivateHome home;
    RtpListener rtp;
    ASSERT_NE(rtp.port, 0);
    const Case g722{"g722", "-", "200", "near", {{3, 0}, {4, 0}, {5, 0}}, "9", "G722/8000"};
    EXPECT_EQ(RunCall(g722, home.data().string(), rtp.port, 5), g722.reports);
    std::set<int> types;
    for (const auto& [type, first] : rtp.Packets()) types.insert(type);
    EXPECT_TRUE(types.contains(9)) << "no G.722 audio";
}

TEST(FarEnd, WithoutAMicrophoneTheCallSendsSilence)
{
    // The machine has no sound device: the far end must still get RTP, or its media time-out
    // would end the call.
    PrivateHome home;
    home.Set("PULSE_SERVER", "unix:" + (home.root() / "no-server").string());
    const int rtp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rtp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(rtp, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const Case answered{"silence", "-", "200", "far", {{3, 0}, {4, 0}, {5, 0}}};
    EXPECT_EQ(RunCall(answered, home.data().string(), ntohs(address.sin_port)), answered.reports);
    // The far end ends the call a second after answering: some 50 packets of 20 ms.
    int packets = 0;
    unsigned char datagram[2048];
    for (ssize_t n; (n = recv(rtp, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;)
        if (n >= 12 && (datagram[0] & 0xC0) == 0x80) ++packets;  // RTP version 2; STUN starts with 0
    close(rtp);
    EXPECT_GT(packets, 20);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
