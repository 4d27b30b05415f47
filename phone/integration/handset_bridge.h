// The handset bridge: a handset plugin (integration/handset_plugin.h) loaded with dlopen, told of
// the phone's state by commands, its keys mapped onto the phone. The plugin may call back from any
// thread: each event is handed to the window thread and acted on there.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <QObject>

#include "core/thread_mailbox.h"
#include "integration/handset_plugin.h"
#include "integration/phone_control.h"

class HandsetBridge : public QObject {
public:
    // The local-machine setting that names the plugin, and its unnamed value.
    static constexpr const char* kSettingKey = "Software\\Zephlin Communications Ltd\\USB Drivers 4.02";
    static constexpr int kKeyHookOn = 12;

    // The plugin the setting names, set up; null when there is none or it fails anywhere (then
    // nothing is shown). loggedOff is read from the plugin's thread.
    static std::unique_ptr<HandsetBridge> Create(PhoneControl& phone, const std::atomic<bool>& loggedOff,
                                                 int32_t speakerDevice);
    ~HandsetBridge() override;

    void Command(int code, int value);
    const std::string& name() const { return name_; }
    uint8_t flags() const { return flags_; }

    // Where a plugin file name is looked for: beside the program, then its handset folder.
    static std::string PluginPath(const std::string& identifier);

    struct Plugin;

private:
    HandsetBridge(PhoneControl& phone, const std::atomic<bool>& loggedOff, std::unique_ptr<Plugin> plugin);
    static int OnEvent(void* context, int kind, int key);
    void Handle(int kind, int key);
    void Press(int key);
    void Release(int key);
    void PressInPicker(PickerControl& picker, int key);

    PhoneControl& phone_;
    const std::atomic<bool>& loggedOff_;
    ThreadMailbox events_{this};  // the plugin's events, to the window thread
    std::unique_ptr<Plugin> plugin_;
    std::string name_;
    uint8_t flags_ = 0;
};
