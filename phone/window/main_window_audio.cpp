// The main window's sound devices: the stored choices applied to the engine, the device counts
// and the reset rule when devices come or go, the audio pages of the wizards and the volumes
// they and the phone's sliders show.
#include "call/rtc_engine.h"
#include "core/audio_devices.h"
#include "resources/string_table.h"
#include "service/service_client.h"
#include "settings_ui/audio_tune_intro_page.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/microphone_page.h"
#include "settings_ui/speaker_page.h"
#include "window/main_window.h"
#include "window/volume_slider.h"

void CMainWindow::ApplyAudioDevices()
{
    if (!rtc_) return;
    savedMicrophone = settings.microphoneDevice;
    savedSpeaker = settings.speakerDevice;
    // The device's identity rather than its name: two devices of one model share a name.
    auto idOf = [this](int device, int32_t choice) {
        const std::vector<RtcEngine::SoundDevice> devices = rtc_->Devices(device);
        const auto number = static_cast<size_t>(DeviceNumberOf(choice));
        return number < devices.size() ? devices[number].id : std::string();
    };
    rtc_->SetDevice(RtcEngine::kMicrophone, idOf(RtcEngine::kMicrophone, settings.microphoneDevice));
    rtc_->SetDevice(RtcEngine::kSpeaker, idOf(RtcEngine::kSpeaker, settings.speakerDevice));
    rtc_->Mute(RtcEngine::kMicrophone, false);
    rtc_->Mute(RtcEngine::kSpeaker, false);
}

bool CMainWindow::CountAudioDevices()
{
    waveInCount = rtc_ ? static_cast<int32_t>(rtc_->Devices(RtcEngine::kMicrophone).size()) : 0;
    waveOutCount = rtc_ ? static_cast<int32_t>(rtc_->Devices(RtcEngine::kSpeaker).size()) : 0;
    const AudioDeviceChoice before{settings.speakerDevice, settings.microphoneDevice};
    settings.microphoneDevice = ClampDeviceChoice(settings.microphoneDevice, waveInCount);
    settings.speakerDevice = ClampDeviceChoice(settings.speakerDevice, waveOutCount);
    return before.speaker != settings.speakerDevice || before.microphone != settings.microphoneDevice;
}

void CMainWindow::OnAudioDevicesChanged()
{
    // A device that went away takes its choice with it; calls go to the automatic device then.
    if (CountAudioDevices()) ApplyAudioDevices();
    if (microphonePage_) microphonePage_->RefreshDevices();
    if (speakerPage_) speakerPage_->RefreshDevices();
}

void CMainWindow::ShowVolumes()
{
    if (!rtc_) return;
    const int speaker = rtc_->GetVolume(RtcEngine::kSpeaker), microphone = rtc_->GetVolume(RtcEngine::kMicrophone);
    speakerSlider_->setValue(speaker);
    microphoneSlider_->setValue(microphone);
    if (speakerPage_) speakerPage_->ShowVolume(speaker);
    if (microphonePage_) microphonePage_->ShowVolume(microphone);
}

void CMainWindow::FillAudioPages(CConfig& wizard)
{
    wizard.AudioTuneIntro()->rtc = rtc_.get();
    CMicrophone* microphone = wizard.Microphone();
    microphone->choice = settings.microphoneDevice;
    microphone->rtc = rtc_.get();
    microphone->slot = &microphonePage_;
    CSpeaker* speaker = wizard.Speaker();
    speaker->choice = settings.speakerDevice;
    speaker->rtc = rtc_.get();
    speaker->slot = &speakerPage_;
    openWizard_ = &wizard;
}

void CMainWindow::RunAudioTuningWizard()
{
    ServiceClient* service = Service();
    if (!service || service->state.modalDialogOpen) return;
    service->state.modalDialogOpen = true;
    // The handset pauses while the wizard is open.
    TellHandset(6, 1);
    TellHandset(5, 1);
    {
        CConfig wizard(QString::fromStdString(LoadString(CConfig::kAudioTuneCaption)), false, false, this, this);
        FillAudioPages(wizard);
        wizard.exec();
    }
    service->state.modalDialogOpen = false;
    TellHandset(5, 0);
    // The pages set the volumes; the phone's sliders show where they were left.
    ShowVolumes();
}
