/*
 * Connects a handset's plugin library to the phone. Create finds the library named in the
 * registry, loads it through Plugin, registers OnEvent and reads the handset's name and flags.
 * From then on a key event goes from OnEvent through the events_ mailbox to Handle, which gives it
 * to an open picker or else to Press or Release, and these act on PhoneControl. Command goes the
 * other way, into the library. A failure up to registering the callback yields no bridge, while a
 * failed info query only leaves the name empty and the flags zero.
 */
#include "integration/handset_bridge.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/settings_store.h"
#include "core/window_messages.h"
#include "registry/registry.h"

#ifndef PELMORA_HANDSET_FROM_BIN
#define PELMORA_HANDSET_FROM_BIN "../lib/pelmora/handsets"
#endif

namespace fs = std::filesystem;

struct HandsetBridge::Plugin {
    void* library = nullptr;
    pelmora_handset* handset = nullptr;
    // The pointer types come from the declarations in the plugin header, so calls through them are
    // checked against it even though dlsym returns an untyped address.
    decltype(&pelmora_handset_create) create = nullptr;
    decltype(&pelmora_handset_set_callback) setCallback = nullptr;
    decltype(&pelmora_handset_get_info) getInfo = nullptr;
    decltype(&pelmora_handset_command) command = nullptr;
    decltype(&pelmora_handset_release) release = nullptr;

    ~Plugin() {
        // The handset is released before dlclose because the release function lives in the
        // library. Load sets handset only after every symbol is bound, so release is valid
        // whenever handset is not null, and a half-loaded plugin just closes its library.
        if (handset) release(handset);
        if (library) dlclose(library);
    }

    template <class F>
    bool Bind(F& function, const char* symbol) {
        function = reinterpret_cast<F>(dlsym(library, symbol));
        return function != nullptr;
    }

    static std::unique_ptr<Plugin> Load(const std::string& path) {
        auto plugin = std::make_unique<Plugin>();
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        plugin->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin->library) return nullptr;
        // Each early return destroys plugin, whose destructor undoes whatever was done so far.
        if (!plugin->Bind(plugin->create, "pelmora_handset_create") ||
            !plugin->Bind(plugin->setCallback, "pelmora_handset_set_callback") ||
            !plugin->Bind(plugin->getInfo, "pelmora_handset_get_info") ||
            !plugin->Bind(plugin->command, "pelmora_handset_command") ||
            !plugin->Bind(plugin->release, "pelmora_handset_release"))
            return nullptr;
        plugin->handset = plugin->create();
        return plugin->handset ? std::move(plugin) : nullptr;
    }
};

namespace {

std::string ProgramFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

}  // namespace

std::string HandsetBridge::PluginPath(const std::string& identifier) {
    // An identifier with a slash is taken as a path and not checked here; if the file is absent,
    // Load fails.
    if (identifier.find('/') != std::string::npos) return identifier;
    const fs::path bin = ProgramFolder();
    // With the program in /opt/phone/bin and the default folder, "desk.so" is tried as
    // /opt/phone/bin/desk.so, then as /opt/phone/bin/../lib/pelmora/handsets/desk.so. The first
    // regular file wins.
    for (const fs::path& candidate : {bin / identifier, bin / PELMORA_HANDSET_FROM_BIN / identifier}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

std::unique_ptr<HandsetBridge> HandsetBridge::Create(PhoneControl& phone, const std::atomic<bool>& loggedOff,
                                                     int32_t speakerDevice) {
    const auto key = platform::reg::Key::Open(platform::reg::Hive::LocalMachine, kSettingKey);
    const std::optional<std::string> identifier = key ? key->GetString("") : std::nullopt;
    if (!identifier || identifier->empty()) return nullptr;
    const std::string path = PluginPath(*identifier);
    if (path.empty()) return nullptr;
    std::unique_ptr<Plugin> plugin = Plugin::Load(path);
    if (!plugin) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<HandsetBridge> bridge(new HandsetBridge(phone, loggedOff, std::move(plugin)));
    Plugin& p = *bridge->plugin_;
    // The bridge's address becomes the context that OnEvent casts back. It stays valid when the
    // unique_ptr is returned, since moving the pointer does not move the object.
    if (p.setCallback(p.handset, &HandsetBridge::OnEvent, bridge.get()) < 0) return nullptr;

    pelmora_handset_info info{};
    if (p.getInfo(p.handset, &info) >= 0) {
        // The plugin filled this array, so a terminator is forced before it is read as a string.
        info.name[sizeof info.name - 1] = '\0';
        bridge->name_ = info.name;
        bridge->flags_ = info.flags;
        // Echo cancellation goes off once per handset name, the first time it is seen.
        const std::string setting = bridge->name_ + " AEC";
        // A handset named "Desk" uses the setting "Desk AEC": at 0 echo cancellation is switched
        // off and 1 is written. Later starts read 1 and skip this, so a user who switches it back
        // on keeps that choice.
        if ((info.flags & PELMORA_HANDSET_NO_ECHO_CANCEL) && SettingsStore::GetInt("Audio", setting, 0) == 0) {
            phone.SetEchoCancel(false);
            SettingsStore::WriteInt("Audio", setting, 1);
        }
    }
    // Turns a choice counted from 1 into an index from 0: 3 becomes 2, while 1, 0 and negative
    // values all become 0.
    bridge->Command(7, speakerDevice > 0 ? speakerDevice - 1 : 0);
    return bridge;
}

HandsetBridge::HandsetBridge(PhoneControl& phone, const std::atomic<bool>& loggedOff, std::unique_ptr<Plugin> plugin)
    : phone_(phone), loggedOff_(loggedOff), plugin_(std::move(plugin)) {}

// The plugin stops calling back before the object it calls back goes.
HandsetBridge::~HandsetBridge() { plugin_.reset(); }

void HandsetBridge::Command(int code, int value) { plugin_->command(plugin_->handset, code, value); }

// May run on the plugin's thread, so it touches only the atomic flag and the mailbox and leaves
// the phone to Handle. It returns 1 for an event dropped because the phone is logged off, 0 for
// one queued.
int HandsetBridge::OnEvent(void* context, int kind, int key) {
    auto* bridge = static_cast<HandsetBridge*>(context);
    if (bridge->loggedOff_) return 1;
    bridge->events_.Post([bridge, kind, key] { bridge->Handle(kind, key); });
    return 0;
}

void HandsetBridge::Handle(int kind, int key) {
    if (phone_.LoggedOff()) return;  // logged off while the event waited
    // While a picker is open it takes the key presses and releases are dropped, so nothing reaches
    // the phone's own keypad.
    if (PickerControl* picker = phone_.OpenPicker()) {
        if (kind == PELMORA_HANDSET_KEY_PRESSED) PressInPicker(*picker, key);
        return;
    }
    if (kind == PELMORA_HANDSET_KEY_PRESSED) Press(key);
    else if (kind == PELMORA_HANDSET_KEY_RELEASED) Release(key);
}

void HandsetBridge::PressInPicker(PickerControl& picker, int key) {
    if (key >= 0 && key <= 9) picker.SelectByKey(static_cast<char>('0' + key));
    else if (key == 13) picker.Choose();
    else if (key == 19) picker.MoveSelection(-1);
    else if (key == 20) picker.MoveSelection(+1);
    else if (key == 22) picker.Close();
}

void HandsetBridge::Press(int key) {
    // Call and display state are read before the key acts, so the decision to dial does not depend
    // on what the key press itself changes.
    const bool idle = !phone_.InCall();
    const int state = phone_.DisplayState();
    const bool readyOrEnded = state == 0 || state == 11;
    switch (key) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
        phone_.PressKeypadChar(static_cast<char>('0' + key));
        break;
    case 10:
        phone_.PressKeypadChar('*');
        if (readyOrEnded && idle && (flags_ & PELMORA_HANDSET_STAR_CALLS)) phone_.PlaceCall();
        break;
    case 11:
        phone_.PressKeypadChar('#');
        if (readyOrEnded && idle && (flags_ & PELMORA_HANDSET_HASH_CALLS)) phone_.PlaceCall();
        break;
    case kKeyHookOn:
        phone_.HangUp(false);
        phone_.Minimise();
        break;
    case 13:
        // Unlike the star and hash keys, this one dials only in state 0. In state 11, or during a
        // call, it hangs up unless PELMORA_HANDSET_CALL_KEEPS_CALL is set.
        if (state == 0 && idle) phone_.PlaceCall();
        else if (!(flags_ & PELMORA_HANDSET_CALL_KEEPS_CALL)) phone_.HangUp(false);
        break;
    case 14: phone_.HangUp(false); break;
    case 15: phone_.SetMuted(!(phone_.InCall() && phone_.Muted())); break;
    case 16: phone_.Redial(3000); break;
    case 17: phone_.RunCommand(kCommandAccountPage); break;
    case 18: phone_.DeleteLastChar(); break;
    case 19:
    case 20:
        // One press moves the volume two steps, up for 19 and down for 20, as the access
        // interface's volume commands do.
        for (int i = 0; i < 2; ++i) phone_.StepVolume(key == 19);
        break;
    case 21: phone_.RunCommand(kCommandContextMenu); break;
    case 22: phone_.OpenCallListPicker(); break;
    case 23: phone_.RunCommand(kCommandAudioTuning); break;
    case 24: phone_.RunCommand(kCommandWebServer); break;
    default: break;
    }
}

// Undoes what Press began for the digits, star and hash; apart from the hook key, other keys act
// on the press alone.
void HandsetBridge::Release(int key) {
    if (key >= 0 && key <= 9) phone_.ReleaseKeypadChar(static_cast<char>('0' + key));
    else if (key == 10) phone_.ReleaseKeypadChar('*');
    else if (key == 11) phone_.ReleaseKeypadChar('#');
    else if (key == kKeyHookOn) {
        phone_.ShowNormally();
        // Command 6 is sent only when no number is entered and no call is up.
        if (phone_.DisplayNumber().empty() && !phone_.InCall()) Command(6, 0);
    }
}
