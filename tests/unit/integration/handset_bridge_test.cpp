// The handset bridge with the test plugin: set-up and its failures, the echo-cancellation rule,
// the key mappings (events from the plugin's own thread), the call list picker's keys.
#include <QCoreApplication>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/settings_store.h"
#include "fake_phone.h"
#include "integration/handset_bridge.h"
#include "registry/registry.h"
#include "support/private_home.h"

namespace {

// Keeps a log apart from the phone's, so a test can tell which of the two a key reached.
class FakePicker : public PickerControl {
public:
    void SelectByKey(char digit) override { log += std::string("key ") + digit + ";"; }
    void MoveSelection(int delta) override { log += "move " + std::to_string(delta) + ";"; }
    void Choose() override { log += "choose;"; }
    void Close() override { log += "close;"; }
    std::string log;
};

class Handset : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests set these with plain setenv, which lasts for the whole process, so each test
        // starts by clearing what an earlier one left.
        for (const char* name : {"PELMORA_TEST_HANDSET_FAIL", "PELMORA_TEST_HANDSET_NAME", "PELMORA_TEST_HANDSET_FLAGS"})
            home.Set(name, std::nullopt);
    }
    // A failed ASSERT leaves only this function, not the test that called it, so a later Create
    // would then fail as well.
    static void Name(const std::string& identifier) {
        auto key = platform::reg::Key::Create(platform::reg::Hive::LocalMachine, HandsetBridge::kSettingKey);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetString("", identifier));
    }
    // The bridge keeps using phone and loggedOff after this call, so it must not outlive the
    // fixture. The speaker choice shows in the plugin's commands: 3 is expected as "7,2;" and 0 as
    // "7,0;".
    std::unique_ptr<HandsetBridge> Create(int32_t speaker = 0) {
        return HandsetBridge::Create(phone, loggedOff, speaker);
    }
    // The test plugin's own functions, from the copy the bridge loaded.
    template <class F>
    static F Function(const char* name) {
        // RTLD_NOLOAD gives a handle only if the plugin is already loaded, so the result is null
        // unless a bridge holds it. The dlclose drops just the extra reference taken here, and the
        // function stays valid as long as that bridge lives.
        void* library = dlopen(TEST_HANDSET_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
        F function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
        if (library) dlclose(library);
        return function;
    }
    // Kind 0 is a press and kind 1 a release. The result is 0, or 1 when the phone is logged off.
    static int Key(int kind, int key) { return Function<int (*)(int, int)>("pelmora_test_handset_key")(kind, key); }
    static std::string Commands() {
        char text[512];
        Function<void (*)(char*, int)>("pelmora_test_handset_commands")(text, sizeof text);
        return text;
    }
    // Presses (and releases) a key and waits until the window thread has acted on it.
    std::string Act(int kind, int key) {
        phone.log.clear();
        EXPECT_EQ(Key(kind, key), 0);
        // Returns after the first turn that logs anything, so a case such as "press *;call;" needs
        // both actions in one turn. A key that does nothing costs the full 300 ms.
        RunUntil([&] { return !phone.log.empty(); }, 300);
        return phone.log;
    }

    PrivateHome home;
    FakePhone phone;
    // Atomic because the test changes it while the plugin's own thread may be asking.
    std::atomic<bool> loggedOff{false};
};

TEST_F(Handset, NoneWithoutTheSettingOrWhenThePluginFails) {
    // Each step gets one stage further than the last: no setting, no such file, a file that is no
    // library, a library without the functions, then a plugin whose own steps fail.
    EXPECT_FALSE(Create());
    Name("libpelmora_handset_absent.so");
    EXPECT_FALSE(Create());
    const std::string notALibrary = home.root().string() + "/not-a-library.so";
    std::ofstream(notALibrary) << "text";
    Name(notALibrary);
    EXPECT_FALSE(Create());
    Dl_info libc{};
    // Asks the loader which file holds strlen, which gives a real, loadable library without a
    // fixed path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&strlen), &libc), 0);
    Name(libc.dli_fname);
    EXPECT_FALSE(Create()) << "a library without the plugin's functions";
    Name(TEST_HANDSET_PLUGIN);
    for (const char* step : {"create", "callback"}) {
        setenv("PELMORA_TEST_HANDSET_FAIL", step, 1);
        EXPECT_FALSE(Create()) << step;
    }
    setenv("PELMORA_TEST_HANDSET_FAIL", "info", 1);
    // 16 is the 0x10 that turns echo cancellation off in the next test. Here the failing
    // information step keeps it from the bridge, so the phone's log stays empty.
    setenv("PELMORA_TEST_HANDSET_FLAGS", "16", 1);
    auto bridge = Create(3);
    ASSERT_TRUE(bridge) << "information is optional";
    EXPECT_EQ(Commands(), "7,2;");
    EXPECT_EQ(phone.log, "") << "no echo-cancellation step without information";
}

TEST_F(Handset, EchoCancellationGoesOffOncePerHandset) {
    Name("libpelmora_handset_test.so");  // found beside the program in the build
    setenv("PELMORA_TEST_HANDSET_NAME", "Desk Set", 1);
    setenv("PELMORA_TEST_HANDSET_FLAGS", "0x10", 1);
    auto bridge = Create(0);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->name(), "Desk Set");
    EXPECT_EQ(phone.log, "echo off;");
    EXPECT_EQ(Commands(), "7,0;");
    // The mark is stored under the handset's own name, which is why another handset gets the step
    // again below.
    EXPECT_EQ(SettingsStore::GetInt("Audio", "Desk Set AEC", 0), 1);
    // The first bridge goes before the second is made, as at a restart, so only the stored mark
    // carries over.
    bridge.reset();
    phone.log.clear();
    bridge = Create(0);
    EXPECT_EQ(phone.log, "") << "the second start leaves it";
    bridge.reset();
    setenv("PELMORA_TEST_HANDSET_NAME", "Other Set", 1);
    bridge = Create(0);
    EXPECT_EQ(phone.log, "echo off;");
}

TEST_F(Handset, KeysMapOntoThePhone) {
    Name(TEST_HANDSET_PLUGIN);
    struct Case {
        unsigned flags;
        bool inCall;
        int displayState;
        int kind;
        int key;
        std::string log;
    };
    // Flag 0x04 makes key 10 place the call as well, and 0x08 does so for key 11, but for 0x04
    // only outside a call and in display state 0 or 11: state 3 gives just "press *;". Key 13
    // calls when idle and hangs up in a call or in state 11, unless flag 0x01 keeps the call. One
    // press of 19 or 20 is two volume steps.
    const Case cases[] = {
        {0, false, 0, 0, 7, "press 7;"},
        {0, false, 0, 1, 7, "release 7;"},
        {0, false, 0, 0, 10, "press *;"},
        {0x04, false, 0, 0, 10, "press *;call;"},
        {0x04, false, 11, 0, 10, "press *;call;"},
        {0x04, false, 3, 0, 10, "press *;"},
        {0x04, true, 0, 0, 10, "press *;"},
        {0x08, false, 0, 0, 11, "press #;call;"},
        {0, false, 0, 1, 11, "release #;"},
        {0, false, 0, 0, 12, "hangup;minimise;"},
        {0, false, 0, 1, 12, "show;"},
        {0, false, 0, 0, 13, "call;"},
        {0, true, 7, 0, 13, "hangup;"},
        {0x01, true, 7, 0, 13, ""},
        {0, false, 11, 0, 13, "hangup;"},
        {0, true, 7, 0, 14, "hangup;"},
        {0, false, 0, 0, 15, "mute;"},
        {0, false, 0, 0, 16, "redial 3000;"},
        {0, false, 0, 0, 17, "command 122;"},
        {0, false, 0, 0, 18, "back;"},
        {0, false, 0, 0, 19, "louder;louder;"},
        {0, false, 0, 0, 20, "softer;softer;"},
        {0, false, 0, 0, 21, "command 136;"},
        {0, false, 0, 0, 22, "picker;"},
        {0, false, 0, 0, 23, "command 32790;"},
        {0, false, 0, 0, 24, "command 32771;"},
        {0, false, 0, 0, 25, ""},
        {0, false, 0, 1, 13, ""},
    };
    for (const Case& c : cases) {
        // The plugin takes its flags from the environment when it is created, so they are set
        // first and every case gets a bridge of its own.
        setenv("PELMORA_TEST_HANDSET_FLAGS", std::to_string(c.flags).c_str(), 1);
        auto bridge = Create();
        ASSERT_TRUE(bridge);
        phone.inCall = c.inCall;
        phone.displayState = c.displayState;
        // Earlier presses have added to number, and releasing key 12 depends on whether it is
        // empty.
        phone.number.clear();
        EXPECT_EQ(Act(c.kind, c.key), c.log) << "kind " << c.kind << " key " << c.key << " flags " << c.flags;
    }
    // The mute key unmutes a muted call; the hook put back with nothing to dial tells the handset.
    auto bridge = Create();
    phone.inCall = true;
    phone.muted = true;
    EXPECT_EQ(Act(0, 15), "unmute;");
    phone.inCall = false;
    // Throws away what set-up sent, so the next reading holds only the hook's command.
    Commands();
    Act(1, 12);
    EXPECT_EQ(Commands(), "6,0;");
    phone.number = "12";
    Act(1, 12);
    EXPECT_EQ(Commands(), "");
    // Logged off, the callback says so and nothing happens.
    loggedOff = true;
    // Calls Key directly because Act expects 0. The turn of the event loop afterwards gives a
    // wrongly queued key its chance to show.
    phone.log.clear();
    EXPECT_EQ(Key(0, 5), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(phone.log, "");
}

TEST_F(Handset, TheOpenPickerTakesTheKeys) {
    Name(TEST_HANDSET_PLUGIN);
    auto bridge = Create();
    ASSERT_TRUE(bridge);
    FakePicker picker;
    // From here the bridge finds an open picker and sends the keys there: 20 and 19 move the
    // selection instead of changing the volume, and 13 chooses instead of calling.
    phone.picker = &picker;
    auto press = [&](int key) {
        picker.log.clear();
        EXPECT_EQ(Key(0, key), 0);
        RunUntil([&] { return !picker.log.empty(); }, 300);
        return picker.log;
    };
    EXPECT_EQ(press(20), "move 1;");
    EXPECT_EQ(press(19), "move -1;");
    EXPECT_EQ(press(3), "key 3;");
    EXPECT_EQ(press(0), "key 0;");
    EXPECT_EQ(press(13), "choose;");
    EXPECT_EQ(press(15), "") << "other keys are ignored";
    EXPECT_EQ(press(22), "close;");
    // Never cleared in this test, so it covers all the keys above.
    EXPECT_EQ(phone.log, "");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
