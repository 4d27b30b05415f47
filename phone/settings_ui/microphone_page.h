#pragma once
// CMicrophone (dialog 316, "Microphone"): the microphone's choice, its volume, set automatically
// while the user reads a sentence aloud (the level meter lowers it whenever the peaks pass
// 25000), and the sound card's automatic gain control.
#include <cstdint>

#include "settings_ui/property_page.h"
#include "window/window_message.h"

class CLevelMeter;
class CMixerCheckBox;
class QComboBox;
class QSlider;
class RtcEngine;

class CMicrophone : public CPropertyPage, public MessageTarget {
    Q_OBJECT
public:
    CMicrophone();
    ~CMicrophone() override;

    // Set by the wizard's creator. choice: the combo index (0 automatic); slot: where the main
    // window keeps the open page.
    int32_t choice = 0;
    RtcEngine* rtc = nullptr;
    CMicrophone** slot = nullptr;

    // WM_MIC_TOO_LOUD from the level meter.
    int64_t SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) override;
    // Devices came or went: the list again, a choice beyond it back to the automatic entry, and
    // the set-up again.
    void RefreshDevices();
    void TakeEngine(RtcEngine* engine);
    // The engine's volume changed elsewhere.
    void ShowVolume(int volume);

    QComboBox* DeviceList() const { return devices_; }
    QSlider* VolumeBar() const { return volume_; }
    CLevelMeter* Meter() const { return meter_; }
    CMixerCheckBox* GainBox() const { return gain_; }
    bool Active() const { return active_; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void SetUp();
    void ShowChoice();
    void OnDeviceChosen(int index);
    void SetVolume(int volume);

    bool active_ = false;
    QComboBox* devices_ = nullptr;
    QSlider* volume_ = nullptr;
    CLevelMeter* meter_ = nullptr;
    CMixerCheckBox* gain_ = nullptr;
};
