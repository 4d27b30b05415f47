// The access interface against a fake phone, with real clients over the window-message channel:
// binding, the kinds and flags, layouts, the devices a client replaces, dropped clients, bad input.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/access_api.h"
#include "integration/access_interface.h"
#include "fake_phone.h"
#include "support/private_home.h"

namespace {

using namespace access_api;

// Joins a fake phone, a message endpoint and the interface under test. Clients reach the endpoint
// by window message; the interface acts on the phone, whose log records what was done. A test sets
// the phone's state, sends a command and compares the log.
class Access : public ::testing::Test {
protected:
    Access() {
        // The handler uses access, which is made only afterwards because it needs the endpoint's
        // handle. It is set before a test body can send anything.
        endpoint_ = std::make_unique<platform::ipc::WindowEndpoint>(kPhoneWindowClass, [this](const platform::ipc::Message& m) -> int64_t {
            // Binding requests and data commands come by different messages; anything else is
            // answered 0.
            if (m.message == access->registerMessage()) return access->OnRequest(m.wParam, m.lParam);
            if (m.message == platform::ipc::kWmCopyData) return access->OnCopyData(m.wParam, m.copyDataId, m.data);
            return 0;
        });
        access = std::make_unique<AccessInterface>(phone, endpoint_->handle());
    }
    // The client bound, with a record of these flags.
    std::unique_ptr<AccessClient> Bound(uint8_t flags = 0) {
        auto client = std::make_unique<AccessClient>();
        // An EXPECT, as the fatal ASSERT forms cannot be used in a function that returns a value.
        EXPECT_EQ(client->Bind(), kBindBound);
        ClientInfo info;
        info.flags = flags;
        // The record carries the flags, so it has to arrive before the commands they affect.
        EXPECT_EQ(client->Send(kClientInfo, EncodeClientInfo(info)), 1);
        return client;
    }
    // Members are destroyed in reverse order: the interface goes first, then the endpoint and the
    // phone it uses, and this home last.
    PrivateHome home;
    FakePhone phone;
    std::unique_ptr<platform::ipc::WindowEndpoint> endpoint_;
    std::unique_ptr<AccessInterface> access;
};

TEST(AccessLayouts, AreByteExact) {
    ClientInfo info;
    info.own[0] = 0xAA;
    info.own[131] = 0xBB;
    info.flags = 0x0D;
    info.microphone = "Mic";
    info.speaker = std::string(200, 's');  // cut to 127 bytes and its terminator
    const auto bytes = EncodeClientInfo(info);
    // The record is 132 bytes of the client's own, the flags at 132, and two names of 128 bytes
    // each from 134 and 262, which end at 390. Clients are separate programs, so moving a field
    // would break them.
    ASSERT_EQ(bytes.size(), 390u);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[131], 0xBB);
    EXPECT_EQ(bytes[132], 0x0D);
    EXPECT_EQ(std::string(bytes.begin() + 134, bytes.begin() + 137), "Mic");
    EXPECT_EQ(bytes[137], 0);
    EXPECT_EQ(bytes[262 + 126], 's');
    EXPECT_EQ(bytes[389], 0);
    // Of the 200 characters, 73 are lost, and decoding does not run past the terminator.
    EXPECT_EQ(DecodeClientInfo(bytes)->speaker.size(), 127u);

    const auto state = EncodeState({"+4420", true, false});
    ASSERT_EQ(state.size(), 136u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 5), "+4420");
    // After the 128 bytes of the number come two flags of four bytes each, lowest byte first: in a
    // call, then muted.
    EXPECT_EQ(std::vector<uint8_t>(state.begin() + 128, state.end()), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DecodeState(state)->number, "+4420");

    const auto list = EncodeRedialList({"+4411", "5552", "", "7777"});
    // The length of 11 is given so that the closing zero is compared as well. The 7777 behind the
    // empty entry is left out.
    EXPECT_EQ(std::string(list.begin(), list.end()), std::string("+4411,5552\0", 11)) << "stops at the first empty entry";
}

TEST_F(Access, BindsOneClientAtATimeAndAnnouncesEachUnbind) {
    AccessClient first, second, bystander;
    EXPECT_EQ(first.Bind(), kBindBound);
    // Binding again changes nothing but has its own answer, so a client can tell it from a new
    // binding and from being refused.
    EXPECT_EQ(first.Bind(), kBindAlreadyBound);
    EXPECT_EQ(second.Bind(), kBindOtherBound);
    // Query answers for the client that asks, not whether some client is bound.
    EXPECT_EQ(second.Query(), 0);
    EXPECT_EQ(first.Query(), 1);
    EXPECT_EQ(second.Unbind(), 0) << "only the bound client unbinds";
    EXPECT_EQ(first.Unbind(), 1);
    // The announcement reaches every window, so the waiting one retries.
    auto announced = [&](AccessClient& c) {
        // Other events may come first, so they are read and skipped until the announcement. Three
        // seconds without an event end the loop.
        while (auto e = c.NextEvent(3000))
            if (e->message == c.bindMessage() && e->code == kBindAnnounce) return true;
        return false;
    };
    EXPECT_TRUE(announced(second));
    EXPECT_TRUE(announced(bystander));
    EXPECT_EQ(second.Bind(), kBindBound);
}

TEST_F(Access, TheAnnouncementNamesThePhone) {
    AccessClient early;  // already waiting when the phone announces itself
    access->Announce();
    auto event = early.NextEvent(3000);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->message, early.bindMessage());
    EXPECT_EQ(event->code, kBindAnnounce);
    // The announcement carries the phone's window, so a client that started first learns where to
    // send its requests.
    EXPECT_EQ(early.phone(), endpoint_->handle());
}

TEST_F(Access, BadRequestsGetBindFive) {
    AccessClient client;
    EXPECT_EQ(client.Request(77), 0);
    EXPECT_EQ(client.Request(kRequestBind, 3000, 0), 0) << "no window";
    auto event = client.NextEvent(3000);
    ASSERT_TRUE(event);
    // The answer of 0 does not say what went wrong; the event that follows does.
    EXPECT_EQ(event->code, kBindError);
    EXPECT_EQ(client.Query(), 0) << "neither bound it";
}

TEST_F(Access, CommandsFollowTheFlags) {
    // A c of 0 means that the command carries no data. The log is the full text expected from the
    // fake phone, so an extra action fails the case as much as a missing one.
    struct Case {
        uint8_t flags;
        bool inCall;
        uint64_t kind;
        char c;
        std::string log;
    };
    // A star or hash key dials only with its own flag and outside a call; the key press itself is
    // passed on either way. The call command hangs up during a call unless the flag keeps the
    // call. One volume command makes two steps. Muting needs a call, while unmuting is passed on
    // without one. The unknown kinds 17 and 0 do nothing.
    const Case cases[] = {
        {0, false, kKeyDown, '*', "press *;"},
        {kFlagStarCalls, false, kKeyDown, '*', "press *;call;"},
        {kFlagStarCalls, true, kKeyDown, '*', "press *;"},
        {kFlagHashCalls, false, kKeyDown, '#', "press #;call;"},
        {kFlagStarCalls, false, kKeyDown, '#', "press #;"},
        {0, false, kKeyUp, '5', "release 5;"},
        {0, false, kCall, 0, "call;"},
        {0, true, kCall, 0, "hangup;"},
        {kFlagCallKeepsCall, true, kCall, 0, ""},
        {0, true, kHangUp, 0, "hangup;"},
        {0, false, kRedial, 0, "redial 1500;"},
        {0, false, kVolumeUp, 0, "louder;louder;"},
        {0, false, kVolumeDown, 0, "softer;softer;"},
        {kFlagNoVolume, false, kVolumeUp, 0, ""},
        {0, false, kMute, 0, ""},
        {0, true, kMute, 0, "mute;"},
        {0, false, kUnmute, 0, "unmute;"},
        {0, false, kBack, 0, "back;"},
        {0, false, kHomePage, 0, "command 32771;"},
        {0, false, kAccountPage, 0, "command 122;"},
        {0, false, 17, 0, ""},
        {0, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A new client for each case, as the flags come with its record.
        auto client = Bound(c.flags);
        phone.inCall = c.inCall;
        // Cleared after binding, so that only the effects of the command are compared.
        phone.log.clear();
        const std::vector<uint8_t> data = c.c ? std::vector<uint8_t>{static_cast<uint8_t>(c.c)} : std::vector<uint8_t>{};
        // The answer is 1 even where nothing is done, so it tells the client that the command
        // arrived, not that it had an effect.
        EXPECT_EQ(client->Send(c.kind, data), 1) << "kind " << c.kind;
        EXPECT_EQ(phone.log, c.log) << "kind " << c.kind << " flags " << int(c.flags) << " in call " << c.inCall;
        // Frees the phone; otherwise the next case would be refused as long as this client is
        // bound.
        client->Unbind();
    }
}

TEST_F(Access, NumberIsRefusedDuringACallAndBadDataIsIgnored) {
    auto client = Bound();
    EXPECT_EQ(client->Send(kNumber, EncodeNumber("+44 20 7946")), 1);
    phone.inCall = true;
    // Here the bound client does get 0: a number sent during a call is refused, and the log below
    // holds only the first one.
    EXPECT_EQ(client->Send(kNumber, EncodeNumber("5550000")), 0);
    phone.inCall = false;
    EXPECT_EQ(phone.log, "number +44 20 7946;");
    phone.log.clear();
    // Missing terminator, 10,000 characters, wrong sizes: answered, nothing done.
    EXPECT_EQ(client->Send(kNumber, {'1', '2'}), 1);
    EXPECT_EQ(client->Send(kNumber, EncodeNumber(std::string(10000, '5'))), 1);
    // A key command carries exactly one byte; two bytes or none are ignored.
    EXPECT_EQ(client->Send(kKeyDown, {'1', '2'}), 1);
    EXPECT_EQ(client->Send(kKeyDown, {}), 1);
    EXPECT_EQ(client->Send(kKeyUp, {'1', '2'}), 1);
    EXPECT_EQ(phone.log, "");
    // Another window's commands, and everything but the record while logged off, change nothing.
    AccessClient stranger;
    // The answer 0 separates a sender that is not bound from a bound one, whose ignored commands
    // are answered 1.
    EXPECT_EQ(stranger.Send(kCall), 0);
    EXPECT_EQ(platform::ipc::SendCopyData(endpoint_->handle(), 0, kCall, {}), 0);
    phone.loggedOff = true;
    // Logged off, the bound client still gets 1, so it is not dropped, but no call is made.
    EXPECT_EQ(client->Send(kCall), 1);
    EXPECT_FALSE(client->State(300)) << "no state notification while logged off";
    EXPECT_EQ(phone.log, "");
}

TEST_F(Access, StateAndRedialListComeAsNotifications) {
    auto client = Bound();
    // Set after binding, to show that the state is taken when the client asks for it.
    phone.number = "+44207";
    phone.inCall = true;
    phone.muted = true;
    const auto state = client->State();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->number, "+44207");
    EXPECT_TRUE(state->inCall);
    EXPECT_TRUE(state->muted);
    EXPECT_EQ(client->RedialList(), "+4411,5552");
    access->CallPlaced();
    access->CallEnded();
    std::vector<uint64_t> kinds;
    while (auto e = client->NextEvent(1000)) kinds.push_back(e->code);
    // The whole list is compared, so the order counts and an extra notification fails the test.
    EXPECT_EQ(kinds, (std::vector<uint64_t>{kNotifyCallPlaced, kNotifyCallEnded}));
}

TEST_F(Access, DevicesOfTheClientAreUndoneWhenItGoes) {
    // Stand for the user's own choices; both differ from 0, so that a restored choice can be told
    // from a reset one.
    phone.choice[PhoneControl::kMicrophone] = 2;
    phone.choice[PhoneControl::kSpeaker] = 1;
    auto client = std::make_unique<AccessClient>();
    ASSERT_EQ(client->Bind(), kBindBound);
    ClientInfo info;
    info.microphone = "usb headset";
    info.speaker = "refused";
    EXPECT_EQ(client->Send(kClientInfo, EncodeClientInfo(info)), 1);
    // The microphone is asked for first, as device kind 1, and the speaker second, as kind 0.
    EXPECT_EQ(phone.log, "prefer 1 usb headset;prefer 0 refused;");
    EXPECT_EQ(phone.choice[PhoneControl::kMicrophone], 2) << "the second device, matched ignoring case";
    info.microphone = "Nothing Like It";
    EXPECT_EQ(client->Send(kClientInfo, EncodeClientInfo(info)), 1);
    // A name that matches no device leaves choice 0, not the device of the earlier record.
    EXPECT_EQ(phone.choice[PhoneControl::kMicrophone], 0);
    // Records of the wrong size or with unterminated names are refused.
    auto unterminated = EncodeClientInfo(info);
    // Fills all 128 bytes of the microphone name, so no terminator is left in the field. The whole
    // record is then refused, its valid speaker name included.
    std::fill(unterminated.begin() + 134, unterminated.begin() + 262, 'x');
    phone.log.clear();
    EXPECT_EQ(client->Send(kClientInfo, unterminated), 1);
    // One byte short of the 390 a record needs.
    EXPECT_EQ(client->Send(kClientInfo, std::vector<uint8_t>(389, 0)), 1);
    EXPECT_EQ(phone.log, "");
    auto longer = EncodeClientInfo(info);
    longer.resize(500, 'z');
    EXPECT_EQ(client->Send(kClientInfo, longer), 1);
    EXPECT_EQ(phone.log, "prefer 1 Nothing Like It;prefer 0 refused;") << "the first 390 bytes count";

    phone.log.clear();
    EXPECT_EQ(client->Unbind(), 1);
    // The microphone stood at 0 after the second record, yet 2 comes back. Later records must not
    // replace the saved choices, or the client's own devices would be restored as the user's.
    EXPECT_EQ(phone.log, "apply 2,1;") << "the user's own choices, saved at the first record";
    EXPECT_EQ(client->Bind(), kBindBound);
    EXPECT_EQ(client->Send(kClientInfo, EncodeClientInfo(info)), 1);
    phone.log.clear();
    // Closing the phone undoes the devices as unbinding does, and also tells the client.
    access->ReleaseAtClose();
    EXPECT_EQ(phone.log, "apply 2,1;");
    bool told = false;
    // Reads on until no event comes for three seconds, so notifications that arrived earlier do
    // not hide the closing one.
    while (auto e = client->NextEvent(3000))
        if (e->message == client->bindMessage() && e->code == kBindPhoneClosing) told = told || true;
    EXPECT_TRUE(told);
    EXPECT_EQ(client->Query(), 0);
}

TEST_F(Access, ClientIsDroppedWhenItRefusesOrVanishes) {
    {
        // The argument is what this client answers to notifications, here a refusal.
        AccessClient refusing(0);
        ASSERT_EQ(refusing.Bind(), kBindBound);
        access->CallPlaced();
        EXPECT_TRUE(RunUntil([&] { return refusing.Query() == 0; })) << "a notification answered 0 unbinds";
    }
    // A client program stopped mid-notification, then one killed without unbinding.
    for (int round = 0; round < 2; ++round) {
        QProcess watcher;
        watcher.start(PELMORA_CTL_PROGRAM, {"bind", "watch"});
        ASSERT_TRUE(RunUntil([&] { return watcher.canReadLine(); }, 5000));
        // The program's first line is awaited so that it is bound before it is stopped or killed.
        ASSERT_EQ(watcher.readLine(), "2\n");
        const pid_t pid = static_cast<pid_t>(watcher.processId());
        if (round == 0) {
            // A stopped process keeps its window but answers nothing, so only a time-out can
            // reveal it.
            kill(pid, SIGSTOP);
            for (int i = 0; i < 20; ++i) access->NumberChanged();  // never answered: one time-out for all
            AccessClient next;
            bool bound = false;  // RunUntil asks once more at the end
            // Once bound, another Bind would give a different answer, so the first success is kept
            // and not asked for again.
            EXPECT_TRUE(RunUntil([&] { return bound = bound || next.Bind() == kBindBound; }, 8000))
                << "dropped at the notification";
            // Frees the phone for the client program of the second round.
            next.Unbind();
        }
        kill(pid, SIGKILL);
        watcher.waitForFinished(3000);
        if (round == 1) {
            AccessClient next;
            // No notification was sent since the kill, so the binding request itself has to find
            // that the old client is gone.
            EXPECT_EQ(next.Bind(), kBindBound) << "a dead client does not hold the phone";
            next.Unbind();
        }
    }
}

TEST_F(Access, HundredClientsAtOnce) {
    std::vector<std::unique_ptr<AccessClient>> clients;
    for (int i = 0; i < 100; ++i) clients.push_back(std::make_unique<AccessClient>());
    int bound = 0, refused = 0;
    for (auto& c : clients) {
        const auto answer = c->Bind();
        // The comparisons count as 0 or 1. The two sums make 100, so no client got a third answer.
        bound += answer == kBindBound;
        refused += answer == kBindOtherBound;
    }
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(refused, 99);
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, as the client processes and the waiting loops depend on
    // Qt's event handling.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
