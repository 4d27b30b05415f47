// A handset on the logged-on phone, through the test plugin on a real X display against the local
// calling service: set up at creation, its keys dial and end a call, the picker takes its keys,
// and the phone tells it of the call.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "integration/handset_bridge.h"
#include "local_service.h"
#include "log_on_with_demo_card.h"
#include "registry/registry.h"
#include "window/call_list_picker.h"
#include "window/main_window.h"

namespace {

template <class F>
F PluginFunction(const char* name)
{
    void* library = dlopen(TEST_HANDSET_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    F function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    if (library) dlclose(library);
    return function;
}

std::string Commands()
{
    char text[1024];
    PluginFunction<void (*)(char*, int)>("pelmora_test_handset_commands")(text, sizeof text);
    return text;
}

// A press and release of the handset's key, from the plugin's thread, acted on by the window.
void Tap(int key)
{
    auto event = PluginFunction<int (*)(int, int)>("pelmora_test_handset_key");
    EXPECT_EQ(event(0, key), 0) << key;
    QTest::qWait(20);
    EXPECT_EQ(event(1, key), 0) << key;
    QTest::qWait(20);
}

class HandsetOnXTest : public LocalServiceSuite<HandsetOnXTest> {
protected:
    void SetUp() override
    {
        LocalServiceSuite::SetUp();
        if (IsSkipped()) return;
        StartParams() = StartParameters{};
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
        SettingsStore::WriteInt("Settings", "DisplayPopups", 0);
        SettingsStore::WriteString("Network", "Hosts File", service_->stateDir() + "/hosts");
        auto key = platform::reg::Key::Create(platform::reg::Hive::LocalMachine, HandsetBridge::kSettingKey);
        ASSERT_TRUE(key && key->SetString("", TEST_HANDSET_PLUGIN));
        window = std::make_unique<CMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->Handset());
        EXPECT_TRUE(Commands().starts_with("7,0;")) << "the speaker in use, at creation";
        ASSERT_TRUE(LogOnWithDemoCard(*window));
        Commands();
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<CMainWindow> window;
};

TEST_F(HandsetOnXTest, KeysDialAndEndACallAndPickFromTheCallList)
{
    for (int key : {10, 4, 4, 2, 0, 7, 9, 4, 6, 0, 0, 0, 0}) Tap(key);
    EXPECT_EQ(window->displayNumber, "+442079460000");
    Tap(18);
    Tap(0);
    EXPECT_EQ(window->displayNumber, "+442079460000");
    Tap(13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->inCall; }, 5000));
    const std::string placing = Commands();
    EXPECT_NE(placing.find("6,1;"), std::string::npos) << placing;
    EXPECT_NE(placing.find("1,1;"), std::string::npos) << "the call state, for the handset's lamps: " << placing;
    Tap(22);
    EXPECT_FALSE(window->CallListPicker()) << "no picker during a call";
    Tap(13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->inCall; }, 10000));
    EXPECT_NE(Commands().find("1,0;"), std::string::npos);

    // The picker takes the keys while it is open: 1 selects the newest call, 13 takes it.
    Tap(22);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->CallListPicker() != nullptr; }, 3000));
    const int before = window->CallListPicker()->SelectedRow();
    Tap(5);
    EXPECT_EQ(window->CallListPicker()->SelectedRow(), before) << "only rows that hold a number";
    Tap(1);
    EXPECT_EQ(window->CallListPicker()->SelectedRow(), 0);
    Tap(13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->CallListPicker() == nullptr; }, 3000));
    EXPECT_EQ(window->displayNumber, "+442079460000");
    EXPECT_FALSE(window->inCall) << "the picker's 13 chose; it did not call";

    // The hook key hangs up and puts the phone away; back up, nothing to dial is said.
    window->displayNumber.clear();
    auto event = PluginFunction<int (*)(int, int)>("pelmora_test_handset_key");
    Commands();
    event(0, 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 3000));
    event(1, 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));
    EXPECT_NE(Commands().find("6,0;"), std::string::npos);
}

TEST_F(HandsetOnXTest, PausesWhileTheOptionsOrTheAudioTuningWizardIsOpen)
{
    for (uint16_t command : {kCommandOptions, kCommandAudioTuning}) {
        std::string whileOpen;
        QTimer::singleShot(200, [&] {
            whileOpen = Commands();
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        window->SendMessage(WM_COMMAND, MakeWParam(command, BN_CLICKED));
        EXPECT_EQ(whileOpen, "6,1;5,1;") << command;
        EXPECT_EQ(Commands(), "5,0;") << command;
    }
}

}  // namespace
