// The HID telephony handset plugin on a fake hidapi, through the handset bridge: which devices it
// takes, its keys (hook switch, mute, keypad array, redial, volume) as the phone's, its lamps set
// from the phone's call commands, an unplugged device.
#include <QCoreApplication>

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_phone.h"
#include "integration/handset_bridge.h"
#include "registry/registry.h"
#include "support/private_home.h"

namespace {

// A headset: report 1 in (hook switch, phone mute, redial; volume up and down; a keypad array
// 0-9 * # with 0 for none), report 2 out (off-hook, ring and mute lamps).
const std::vector<uint8_t> kHeadset = {
    0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01,              // Telephony, Headset, application collection
    0x85, 0x01, 0x15, 0x00, 0x25, 0x01,              // report 1, logical 0..1
    0x09, 0x20, 0x09, 0x2F, 0x09, 0x24,              // hook switch, phone mute, redial
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02,              // 3 bits, input variable
    0x95, 0x05, 0x81, 0x03,                          // padding
    0x05, 0x0C, 0x09, 0xE9, 0x09, 0xEA,              // consumer: volume up, volume down
    0x95, 0x02, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03,  // 2 bits, padding
    0x05, 0x0B, 0x15, 0x01, 0x25, 0x0C, 0x19, 0xB0, 0x29, 0xBB,  // keypad, logical 1..12
    0x75, 0x08, 0x95, 0x01, 0x81, 0x00,              // one byte, input array
    0x85, 0x02, 0x05, 0x08, 0x15, 0x00, 0x25, 0x01,  // report 2, LEDs
    0x09, 0x17, 0x09, 0x18, 0x09, 0x09,              // off-hook, ring, mute
    0x75, 0x01, 0x95, 0x03, 0x91, 0x02, 0x95, 0x05, 0x91, 0x03,  // output, padding
    0xC0,
};
// A mouse-like device: no telephony keys.
const std::vector<uint8_t> kNoKeys = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
                                      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0xC0};

class HidHandset : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(FAKE_HID_PLUGIN, RTLD_NOW);
        ASSERT_TRUE(library_) << dlerror();
        Call<void (*)()>("fake_hid_reset")();
        auto key = platform::reg::Key::Create(platform::reg::Hive::LocalMachine, HandsetBridge::kSettingKey);
        ASSERT_TRUE(key && key->SetString("", FAKE_HID_PLUGIN));
    }
    void TearDown() override {
        bridge_.reset();
        if (library_) dlclose(library_);
    }
    template <class F>
    F Call(const char* name) {
        return reinterpret_cast<F>(dlsym(library_, name));
    }
    void AddDevice(const char* path, unsigned short page, const char* product, const std::vector<uint8_t>& d,
                   bool opens = true) {
        Call<void (*)(const char*, unsigned short, const char*, const uint8_t*, int, int)>("fake_hid_add_device")(
            path, page, product, d.data(), static_cast<int>(d.size()), opens);
    }
    // One input report; what the phone was told to do, once it was told `events` things (the plugin
    // reads the device every 250 ms, and one report's events may reach the window in separate
    // turns). Nothing expected: whatever arrived within a few reads.
    std::string Input(std::vector<uint8_t> report, int events = 1) {
        phone.log.clear();
        Call<void (*)(const uint8_t*, int)>("fake_hid_input")(report.data(), static_cast<int>(report.size()));
        const auto told = [&] { return static_cast<int>(std::count(phone.log.begin(), phone.log.end(), ';')); };
        if (events == 0)
            RunUntil([&] { return told() > 0; }, 800);
        else
            RunUntil([&] { return told() >= events; }, 5000);
        return phone.log;
    }
    // What the plugin wrote, once it wrote something.
    std::string Written() {
        std::string all;
        RunUntil([&] {
            char text[256];
            Call<void (*)(char*, int)>("fake_hid_written")(text, sizeof text);
            all += text;
            return !all.empty();
        }, 1000);
        return all;
    }
    int Opened() { return Call<int (*)()>("fake_hid_opened")(); }

    PrivateHome home;
    FakePhone phone;
    std::atomic<bool> loggedOff{false};
    void* library_ = nullptr;
    std::unique_ptr<HandsetBridge> bridge_;
};

TEST_F(HidHandset, TakesOnlyATelephonyDeviceWithKeysThatOpens) {
    AddDevice("/dev/hidraw0", 0x01, "Mouse", kNoKeys);
    EXPECT_FALSE(HandsetBridge::Create(phone, loggedOff, 0)) << "no telephony collection";
    AddDevice("/dev/hidraw1", 0x0B, "Locked Headset", kHeadset, false);
    EXPECT_FALSE(HandsetBridge::Create(phone, loggedOff, 0)) << "not readable";
    AddDevice("/dev/hidraw2", 0x0B, "Odd Device", kNoKeys);
    EXPECT_FALSE(HandsetBridge::Create(phone, loggedOff, 0)) << "nothing it knows to press";
    EXPECT_EQ(Opened(), 0) << "each device tried was closed again";
    AddDevice("/dev/hidraw3", 0x0B, "Desk Headset \xE2\x80\x94 Pro", kHeadset);
    bridge_ = HandsetBridge::Create(phone, loggedOff, 0);
    ASSERT_TRUE(bridge_);
    EXPECT_EQ(bridge_->name().substr(0, 13), "Desk Headset ");
    EXPECT_EQ(bridge_->flags(), 0x01) << "lifting the handset during a call keeps it";
    bridge_.reset();
    EXPECT_EQ(Opened(), 0);
}

TEST_F(HidHandset, KeysBecomeThePhonesAndLampsFollowTheCall) {
    AddDevice("/dev/hidraw0", 0x0B, "Headset", kHeadset);
    bridge_ = HandsetBridge::Create(phone, loggedOff, 0);
    ASSERT_TRUE(bridge_);
    EXPECT_EQ(Input({1, 0x01, 0, 0}), "call;") << "off hook calls";
    phone.inCall = true;
    phone.displayState = 7;
    EXPECT_EQ(Input({1, 0x03, 0, 0}), "mute;");
    EXPECT_EQ(Input({1, 0x01, 0, 0}, 0), "") << "the mute key let go";
    EXPECT_EQ(Input({1, 0x00, 0, 0}), "hangup;") << "on hook hangs up";
    phone.inCall = false;
    phone.displayState = 0;
    EXPECT_EQ(Input({1, 0, 0, 1}), "press 0;");
    EXPECT_EQ(Input({1, 0, 0, 11}, 2), "release 0;press *;");
    EXPECT_EQ(Input({1, 0, 0, 0}), "release *;");
    EXPECT_EQ(Input({1, 0, 0, 12}), "press #;");
    EXPECT_EQ(Input({1, 0, 0, 200}), "release #;") << "out of range is no key";
    EXPECT_EQ(Input({1, 0x04, 0, 0}), "redial 3000;");
    EXPECT_EQ(Input({1, 0, 0x01, 0}, 2), "louder;louder;");
    EXPECT_EQ(Input({1, 0, 0x02, 0}, 2), "softer;softer;");
    EXPECT_EQ(Input({7, 0xFF}, 0), "") << "a report it does not know";
    EXPECT_EQ(Input({1}, 0), "") << "a short report changes nothing";

    bridge_->Command(1, 1);
    EXPECT_EQ(Written(), "0201;") << "off-hook lamp";
    bridge_->Command(2, 1);
    EXPECT_EQ(Written(), "0203;") << "ring lamp too";
    bridge_->Command(1, 0);
    bridge_->Command(2, 0);
    const std::string off = Written();
    EXPECT_TRUE(off == "0200;" || off == "0202;0200;") << off;

    Call<void (*)()>("fake_hid_unplug")();
    EXPECT_EQ(Input({1, 0x01, 0, 0}, 0), "") << "an unplugged handset sends nothing";
    bridge_.reset();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
