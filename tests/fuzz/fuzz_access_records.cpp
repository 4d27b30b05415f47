// What other programs send the phone's access interface, acted on by the phone's own
// AccessInterface over a stand-in phone: after a bind, a run of frames (kind, sender, data), among
// them 390-byte client records, commands of kinds 1-16 (and kinds no client should send), kind-5
// numbers and requests (bind, unbind, query, others), from the first client or a second window.
// What reaches the phone must be what the interface promises: nothing from a window that is not
// bound, numbers and device names that fit their fields, commands only of the kinds it knows.
// The input is also decoded whole as each record, and what decodes is encoded back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "core/window_messages.h"
#include "fuzz_home.h"
#include "integration/access_api.h"
#include "integration/access_interface.h"
#include "integration/phone_control.h"

namespace {

using platform::ipc::WindowHandle;

bool Fits(const std::string& text, size_t field) { return text.size() < field && text.find('\0') == std::string::npos; }

class StandInPhone final : public PhoneControl {
public:
    int touched = 0;  // calls that change the phone

    bool LoggedOff() const override { return false; }
    bool InCall() const override { return inCall_; }
    bool Muted() const override { return muted_; }
    int DisplayState() const override { return 0; }
    const std::string& DisplayNumber() const override { return number_; }
    std::vector<std::string> RedialNumbers() const override { return {number_, "442079460000"}; }
    void PressKeypadChar(char) override { ++touched; }
    void ReleaseKeypadChar(char) override { ++touched; }
    void DeleteLastChar() override {
        ++touched;
        if (!number_.empty()) number_.pop_back();
    }
    void SetDisplayNumber(const std::string& number) override {
        ++touched;
        if (!Fits(number, access_api::kStateNumberSize) || inCall_) abort();
        number_ = number;
    }
    void PlaceCall() override {
        ++touched;
        inCall_ = true;
    }
    void HangUp(bool) override {
        ++touched;
        inCall_ = false;
    }
    void Redial(int) override { ++touched; }
    void StepVolume(bool) override { ++touched; }
    void SetMuted(bool muted) override {
        ++touched;
        muted_ = muted;
    }
    void RunCommand(int id) override {
        ++touched;
        if (id != kCommandWebServer && id != kCommandAccountPage) abort();
    }
    void SetEchoCancel(bool) override { abort(); }
    void Minimise() override { abort(); }
    void ShowNormally() override { abort(); }
    void OpenCallListPicker() override { abort(); }
    PickerControl* OpenPicker() override { return nullptr; }
    int32_t DeviceChoice(Device device) const override { return choices_[device]; }
    void SetDeviceChoice(Device device, int32_t choice) override {
        ++touched;
        if (choice < 0 || choice > static_cast<int32_t>(DeviceNames(device).size())) abort();
        choices_[device] = choice;
    }
    void ApplyDeviceChoices() override { ++touched; }
    bool PreferDevice(Device, const std::string& name) override {
        ++touched;
        if (!Fits(name, access_api::kDeviceNameSize)) abort();
        return name.size() % 2 == 0;  // the engine takes some names and refuses others
    }
    std::vector<std::string> DeviceNames(Device) const override { return {"default", "Null Output", "ab"}; }

private:
    bool inCall_ = false;
    bool muted_ = false;
    std::string number_;
    int32_t choices_[2] = {0, 0};
};

// A record that decodes is encoded again to the same fields.
void CheckRecords(std::span<const uint8_t> input) {
    if (const auto info = access_api::DecodeClientInfo(input)) {
        if (!Fits(info->microphone, access_api::kDeviceNameSize) || !Fits(info->speaker, access_api::kDeviceNameSize))
            abort();
        const auto again = access_api::DecodeClientInfo(access_api::EncodeClientInfo(*info));
        if (!again || again->own != info->own || again->flags != info->flags || again->microphone != info->microphone ||
            again->speaker != info->speaker)
            abort();
    }
    if (const auto state = access_api::DecodeState(input)) {
        const auto again = access_api::DecodeState(access_api::EncodeState(*state));
        if (!again || again->number != state->number || again->inCall != state->inCall || again->muted != state->muted)
            abort();
    }
    if (const auto list = access_api::DecodeRedialList(input))
        if (list->find('\0') != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHome();
    static int argc = 1;
    static char name[] = "fuzz_access_records";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    std::span<const uint8_t> input(data, size);
    CheckRecords(input);

    const WindowHandle self = static_cast<WindowHandle>(getpid()) << 32;
    const WindowHandle client = self | 2, other = self | 3;
    StandInPhone phone;
    {
        AccessInterface access(phone, self | 1);
        if (access.OnRequest(access_api::kRequestBind, static_cast<int64_t>(client)) != 1) abort();
        // Each frame: one byte (kind in the low five bits, the top bit another window's), a 16-bit
        // length (at most 1023 bytes follow), the data.
        while (input.size() >= 3) {
            const uint8_t head = input[0];
            const size_t length = std::min<size_t>((input[1] | size_t(input[2]) << 8) % 1024, input.size() - 3);
            const std::span<const uint8_t> body = input.subspan(3, length);
            input = input.subspan(3 + length);
            const WindowHandle sender = head & 0x80 ? other : client;
            const uint64_t kind = head & 0x1f;
            const int before = phone.touched;
            const bool bound = sender == access.client();
            if (kind == 0)
                access.OnRequest(length, static_cast<int64_t>(sender));  // any request code, a bind among them
            else if (access.OnCopyData(sender, kind, body) == 0 && phone.touched != before)
                abort();  // refused, yet acted on
            if (!bound && kind != 0 && phone.touched != before) abort();  // a window that is not bound
        }
        access.FlushOutbox();
        QCoreApplication::processEvents();
    }
    return 0;
}
