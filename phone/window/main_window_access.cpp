// What other programs and handsets do to the phone (integration/phone_control.h), and the access
// interface's messages.
#include "call/rtc_engine.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "integration/access_interface.h"
#include "integration/handset_bridge.h"
#include "ipc/ipc.h"
#include "numbers/dialing_rules.h"
#include "window/main_window.h"
#include "window/call_list_picker.h"
#include "window/skin_button.h"

namespace {

// The step and the limit fit together: 0xF800 is 63488, and 63488 + 2047 = 65535, so a step up
// from the highest volume that still allows one ends exactly at the top of a 16-bit range.
constexpr int kVolumeStep = 2047;
constexpr int kVolumeLoudest = 0xF800;

}  // namespace

void CMainWindow::StartAccessInterface()
{
    // Without a listening endpoint access_ stays null, and OnAccessMessage then answers nothing to
    // every message.
    if (!endpoint_ || !endpoint_->isListening()) return;
    access_ = std::make_unique<AccessInterface>(*this, endpoint_->handle());
    // Announced only once access_ is set, because OnAccessMessage turns messages away until then.
    access_->Announce();
}

// An empty result means the message is not the interface's own, which keeps it apart from a real
// answer of 0. Once access_ exists, every WM_COPYDATA goes to it, whatever its copyDataId.
std::optional<int64_t> CMainWindow::OnAccessMessage(const platform::ipc::Message& m)
{
    if (!access_) return std::nullopt;
    if (m.message == access_->registerMessage()) return access_->OnRequest(m.wParam, m.lParam);
    if (m.message == WM_COPYDATA) return access_->OnCopyData(m.wParam, m.copyDataId, m.data);
    return std::nullopt;
}

void CMainWindow::StepVolume(bool louder)
{
    if (!rtc_) return;
    int volume = rtc_->GetVolume(RtcEngine::kSpeaker);
    if (louder) {
        // A step that would leave the range is dropped, not shortened: 63489 stays 63489 going up,
        // and 2046 stays 2046 going down.
        if (volume <= kVolumeLoudest) volume += kVolumeStep;
    } else if (volume >= kVolumeStep) {
        volume -= kVolumeStep;
    }
    rtc_->SetVolume(RtcEngine::kSpeaker, volume);
    rtc_->Mute(RtcEngine::kMicrophone, false);
    DrawStatusLine();
}

bool CMainWindow::LoggedOff() const { return loggedOff; }
bool CMainWindow::InCall() const { return inCall; }
bool CMainWindow::Muted() const { return muted; }
int CMainWindow::DisplayState() const { return statusIndex; }
const std::string& CMainWindow::DisplayNumber() const { return displayNumber; }

std::vector<std::string> CMainWindow::RedialNumbers() const
{
    return {callList.numbers.begin(), callList.numbers.end()};
}

void CMainWindow::PressKeypadChar(char c)
{
    // As typed on the keyboard: the keys press their skinned key, "+" starts a number.
    if (c == '+') {
        // A "+" counts only as the first character; with digits already entered the number stays
        // as it is.
        if (displayNumber.empty()) displayNumber = "+";
        DrawNumberArea();
    } else if (CSkinButton* key = KeyForChar(c)) {
        PressKey(key->CommandId());
    }
}

void CMainWindow::ReleaseKeypadChar(char c)
{
    // ReleaseKey takes no key, so the character only decides whether there is a skinned key to
    // release at all.
    if (KeyForChar(c)) ReleaseKey();
}

void CMainWindow::DeleteLastChar() { OnDeleteLast(); }

void CMainWindow::SetDisplayNumber(const std::string& number)
{
    displayNumber = number;
    // Works in place on displayNumber, so the raw number has to be stored first and the drawing
    // has to come last.
    NormaliseEnteredNumber(displayNumber, settings.internationalPrefix, settings.nationalPrefix);
    DrawNumberArea();
}

void CMainWindow::Redial(int delayMs)
{
    // The command is handled before RunCommand returns, so the redial has run by the time the
    // automatic call is flagged and its timer started.
    RunCommand(kCommandRedial);
    StartParams().autoCall = true;
    timers_.SetTimer(kTimerAutoCall, delayMs);
    DrawStatusLine();
}

void CMainWindow::SetMuted(bool mute)
{
    if (rtc_) rtc_->Mute(RtcEngine::kMicrophone, mute);
    // Kept even without an engine, so Muted() reports the last request.
    muted = mute;
    DrawStatusLine();
}

// The id travels in the low 16 bits, as for a clicked button, so add-in commands from 65000 fit
// only up to index 535.
void CMainWindow::RunCommand(int id) { SendMessage(WM_COMMAND, MakeWParam(static_cast<uint16_t>(id), BN_CLICKED)); }

int32_t CMainWindow::DeviceChoice(Device device) const
{
    return device == kMicrophone ? settings.microphoneDevice : settings.speakerDevice;
}

void CMainWindow::SetDeviceChoice(Device device, int32_t choice)
{
    (device == kMicrophone ? settings.microphoneDevice : settings.speakerDevice) = choice;
}

void CMainWindow::ApplyDeviceChoices()
{
    ApplyAudioDevices();
    muted = false;
    DrawStatusLine();
}

bool CMainWindow::PreferDevice(Device device, const std::string& name)
{
    const int engineDevice = device == kMicrophone ? RtcEngine::kMicrophone : RtcEngine::kSpeaker;
    // A missing engine or a negative result leaves the mute state untouched. The stored device
    // choice is not changed in either case.
    if (!rtc_ || rtc_->SetDevice(engineDevice, name) < 0) return false;
    rtc_->Mute(engineDevice, false);
    if (device == kMicrophone) {
        muted = false;
        DrawStatusLine();
    }
    return true;
}

std::vector<std::string> CMainWindow::DeviceNames(Device device) const
{
    if (!rtc_) return {};
    return rtc_->DeviceNames(device == kMicrophone ? RtcEngine::kMicrophone : RtcEngine::kSpeaker);
}

void CMainWindow::SetEchoCancel(bool on)
{
    if (rtc_) rtc_->SetEchoCancel(on);
}

void CMainWindow::Minimise() { showMinimized(); }

void CMainWindow::ShowNormally() { showNormal(); }

namespace {

// The open call-list picker as the handset's keys see it.
class WindowPicker : public PickerControl {
public:
    // Holds the window rather than the picker and looks the picker up on each call, so one object
    // serves every picker opened in turn. SelectByKey and MoveSelection need a picker to be open.
    explicit WindowPicker(CMainWindow& window) : window_(window) {}
    void SelectByKey(char digit) override { window_.CallListPicker()->SelectByKey(digit); }
    void MoveSelection(int delta) override { window_.CallListPicker()->MoveSelection(delta); }
    void Choose() override { window_.SendMessage(WM_PHONE_CALL_LIST_PICKER, 2); }
    void Close() override { window_.SendMessage(WM_PHONE_CALL_LIST_PICKER, 1); }

private:
    CMainWindow& window_;
};

}  // namespace

PickerControl* CMainWindow::OpenPicker()
{
    // callListPicker_ is a QPointer and turns null when the picker is destroyed, so callers should
    // ask again for each key instead of keeping the result. The window owns the returned object.
    if (!callListPicker_) return nullptr;
    if (!pickerControl_) pickerControl_ = std::make_unique<WindowPicker>(*this);
    return pickerControl_.get();
}

void CMainWindow::TellHandset(int code, int value)
{
    if (handset_) handset_->Command(code, value);
}

void CMainWindow::focusInEvent(QFocusEvent* e)
{
    TellHandset(4, 0);
    QWidget::focusInEvent(e);
}
