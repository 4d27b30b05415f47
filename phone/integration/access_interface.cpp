/*
 * Lets one other program's window at a time drive the phone and hear about its calls. OnRequest
 * settles which window holds the binding in client_, OnCopyData then takes records from that
 * window alone and hands commands to RunCommand, and Notify carries state back through the outbox.
 * The device names a client sends replace the user's choices, which wait in saved_ until Unbind or
 * ReleaseAtClose puts them back. A failed or zero answer to a notification also ends the binding,
 * so client_ may have changed by the next window event.
 */
#include "integration/access_interface.h"

#include <signal.h>

#include <cerrno>
#include <strings.h>

#include "core/window_messages.h"
#include "ipc/ipc.h"

namespace {

using platform::ipc::WindowHandle;

constexpr int kRedialDelayMs = 1500;
// Longer numbers cannot be a telephone number, nor be reported back in the state notification.
constexpr size_t kMaxNumberText = access_api::kStateNumberSize - 1;

// The owner of a client window has ended (its handle carries the process id).
bool ClientProcessGone(WindowHandle client) {
    // The process id is the upper half of the handle: 0x000004D200000007 gives 0x4D2, process
    // 1234.
    const pid_t pid = static_cast<pid_t>(client >> 32);
    // Signal 0 only tests for existence. The pid > 0 test comes first because kill treats 0 and
    // negative values as process groups. Any error but ESRCH, such as EPERM for another user's
    // process, counts as still running.
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// 1-based index of the first name equal to `name` ignoring case; 0 when none is.
int32_t ChoiceOf(const std::vector<std::string>& names, const std::string& name) {
    // Comparing sizes first makes the match cover the whole name, so "USB" does not match "USB
    // Headset". With the names "Built-in" and "USB Headset", "usb headset" gives 2.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == name.size() && strncasecmp(names[i].c_str(), name.c_str(), name.size()) == 0)
            return static_cast<int32_t>(i + 1);
    return 0;
}

}  // namespace

AccessInterface::AccessInterface(PhoneControl& phone, WindowHandle phoneWindow)
    : phone_(phone),
      self_(phoneWindow),
      registerMessage_(platform::ipc::RegisterWindowMessage(access_api::kRegisterMessageName)),
      bindMessage_(platform::ipc::RegisterWindowMessage(access_api::kBindMessageName)),
      outbox_(std::make_unique<Outbox>(this)) {}

// The outbox goes first: its thread hands results to this object.
AccessInterface::~AccessInterface() { outbox_.reset(); }

void AccessInterface::Announce() { outbox_->Broadcast(bindMessage_, access_api::kBindAnnounce, static_cast<int64_t>(self_)); }

int64_t AccessInterface::OnRequest(uint64_t request, int64_t clientWindow) {
    const auto client = static_cast<WindowHandle>(clientWindow);
    // A zero handle leaves no window to post to, so it gets just the 0; an unknown request from a
    // real window is also told kBindError.
    if (client == 0 || (request != access_api::kRequestBind && request != access_api::kRequestUnbind &&
                        request != access_api::kRequestQuery)) {
        if (client != 0) outbox_->Post(client, bindMessage_, access_api::kBindError, static_cast<int64_t>(self_));
        return 0;
    }
    if (request == access_api::kRequestQuery) return client == client_ ? 1 : 0;
    if (request == access_api::kRequestUnbind) {
        // client is nonzero here, so this also answers 0 when nobody is bound.
        if (client != client_) return 0;
        Unbind();
        return 1;
    }
    // A bound client whose program has ended without unbinding no longer holds the phone.
    if (client_ != 0 && client_ != client && ClientProcessGone(client_)) Unbind();
    // The result travels in the posted message, while the returned 1 only says the request was
    // handled. If A is bound and running, B gets kBindOtherBound; if A's process has ended, the
    // Unbind above has cleared client_, so B is bound and gets kBindBound.
    uint64_t answer = access_api::kBindOtherBound;
    if (client_ == client) {
        answer = access_api::kBindAlreadyBound;
    } else if (client_ == 0) {
        Bind(client);
        answer = access_api::kBindBound;
    }
    outbox_->Post(client, bindMessage_, answer, static_cast<int64_t>(self_));
    return 1;
}

void AccessInterface::Bind(WindowHandle client) {
    client_ = client;
    // The new client starts from a default record, so the flags of the one before it never apply
    // to its commands.
    info_ = access_api::ClientInfo{};
}

void AccessInterface::Unbind() {
    RestoreDevices();
    client_ = 0;
    info_ = access_api::ClientInfo{};
    Announce();
}

void AccessInterface::ReleaseAtClose() {
    if (client_ == 0) return;
    RestoreDevices();
    outbox_->Post(client_, bindMessage_, access_api::kBindPhoneClosing, static_cast<int64_t>(self_));
    client_ = 0;
}

int64_t AccessInterface::OnCopyData(WindowHandle sender, uint64_t kind, std::span<const uint8_t> data) {
    if (client_ == 0 || sender != client_) return 0;  // nothing done, as for any other window's data
    // Handled before the logged-off test, so a client can state its preferences while the phone is
    // logged off. A record that does not decode leaves info_ as it was and is still answered 1.
    if (kind == access_api::kClientInfo) {
        if (auto info = access_api::DecodeClientInfo(data)) {
            info_ = *info;
            ApplyPreferredDevices(info_);
        }
        return 1;
    }
    // Commands are swallowed while logged off. This test comes first, so a number is refused with
    // 0 only when the phone is logged on and in a call.
    if (phone_.LoggedOff()) return 1;
    if (kind == access_api::kNumber && phone_.InCall()) return 0;
    RunCommand(kind, data);
    return 1;
}

void AccessInterface::RunCommand(uint64_t kind, std::span<const uint8_t> data) {
    const bool volumeIgnored = info_.flags & access_api::kFlagNoVolume;
    switch (kind) {
    case access_api::kKeyDown: {
        if (data.size() != 1) return;
        const char c = static_cast<char>(data[0]);
        phone_.PressKeypadChar(c);
        // The character is entered first, then may start a call: '#' with kFlagHashCalls set dials
        // when no call is up, and during a call it is just a key press.
        const bool calls = (c == '*' && (info_.flags & access_api::kFlagStarCalls)) ||
                           (c == '#' && (info_.flags & access_api::kFlagHashCalls));
        if (calls && !phone_.InCall()) phone_.PlaceCall();
        return;
    }
    case access_api::kKeyUp:
        if (data.size() == 1) phone_.ReleaseKeypadChar(static_cast<char>(data[0]));
        return;
    case access_api::kBack: phone_.DeleteLastChar(); return;
    case access_api::kNumber: {
        const auto number = access_api::detail::TerminatedText(data);
        // A number that is unterminated or too long is dropped, though OnCopyData still answers 1.
        if (number && number->size() <= kMaxNumberText) phone_.SetDisplayNumber(*number);
        return;
    }
    case access_api::kCall:
        // One command both starts and ends calls, unless kFlagCallKeepsCall leaves a running call
        // alone.
        if (!phone_.InCall())
            phone_.PlaceCall();
        else if (!(info_.flags & access_api::kFlagCallKeepsCall))
            phone_.HangUp(false);
        return;
    case access_api::kHangUp: phone_.HangUp(false); return;
    case access_api::kRedial: phone_.Redial(kRedialDelayMs); return;
    case access_api::kVolumeUp:
    case access_api::kVolumeDown:
        if (volumeIgnored) return;
        for (int i = 0; i < 2; ++i) phone_.StepVolume(kind == access_api::kVolumeUp);
        return;
    case access_api::kMute:
        if (phone_.InCall()) phone_.SetMuted(true);
        return;
    case access_api::kUnmute: phone_.SetMuted(false); return;
    // The list goes back as a notification of its own; the command's direct answer stays 1.
    case access_api::kRedialList: Notify(access_api::kNotifyRedialList, access_api::EncodeRedialList(phone_.RedialNumbers())); return;
    case access_api::kHomePage: phone_.RunCommand(kCommandWebServer); return;
    case access_api::kAccountPage: phone_.RunCommand(kCommandAccountPage); return;
    case access_api::kState:
        Notify(access_api::kNotifyState, access_api::EncodeState({phone_.DisplayNumber(), phone_.InCall(), phone_.Muted()}));
        return;
    default: return;
    }
}

// Both choices are saved before either PreferDevice call can overwrite them.
void AccessInterface::ApplyPreferredDevices(const access_api::ClientInfo& info) {
    // A second record keeps the user's choices saved from the first.
    if (!saved_)
        saved_ = SavedDevices{phone_.DeviceChoice(PhoneControl::kMicrophone), phone_.DeviceChoice(PhoneControl::kSpeaker)};
    PreferDevice(PhoneControl::kMicrophone, info.microphone);
    PreferDevice(PhoneControl::kSpeaker, info.speaker);
}

void AccessInterface::PreferDevice(PhoneControl::Device device, const std::string& name) {
    if (name.empty() || !phone_.PreferDevice(device, name)) return;
    // When the accepted name is not in the device list, ChoiceOf gives 0 and that is stored as the
    // choice.
    phone_.SetDeviceChoice(device, ChoiceOf(phone_.DeviceNames(device), name));
}

// Does nothing when no record was applied, so callers need not check. Clearing saved_ at the end
// lets the next client's first record save the user's choices afresh.
void AccessInterface::RestoreDevices() {
    if (!saved_) return;
    phone_.SetDeviceChoice(PhoneControl::kMicrophone, saved_->microphone);
    phone_.SetDeviceChoice(PhoneControl::kSpeaker, saved_->speaker);
    phone_.ApplyDeviceChoices();
    saved_.reset();
}

void AccessInterface::Notify(uint64_t kind, std::vector<uint8_t> data) {
    if (client_ == 0) return;
    const WindowHandle client = client_;
    // A client that answers 0, or cannot be reached in time, is dropped.
    outbox_->SendCopyData(client, self_, kind, std::move(data), [this, client](std::optional<int64_t> answer) {
        // The answer arrives later, when another client may be bound. Comparing with the captured
        // handle keeps a late failure of the old client from unbinding the new one.
        if (client_ == client && (!answer || *answer == 0)) Unbind();
    });
}

void AccessInterface::CallPlaced() { Notify(access_api::kNotifyCallPlaced, {}); }

void AccessInterface::CallEnded() { Notify(access_api::kNotifyCallEnded, {}); }

void AccessInterface::NumberChanged() {
    Notify(access_api::kNotifyState, access_api::EncodeState({phone_.DisplayNumber(), phone_.InCall(), phone_.Muted()}));
}
