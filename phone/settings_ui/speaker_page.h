#pragma once
// CSpeaker (dialog 317, "Speaker"): the speaker's choice and volume, with a test sound that loops
// on the chosen speaker from TEST until STOP, another choice, a device change or leaving the page.
#include <cstdint>

#include "settings_ui/property_page.h"

class QComboBox;
class QPushButton;
class QSlider;
class RtcEngine;

class CSpeaker : public CPropertyPage {
    Q_OBJECT
public:
    CSpeaker();
    ~CSpeaker() override;

    // Set by the wizard's creator. morePagesFollow: Next (the first-run wizard) rather than
    // Finish; rtc sets and reads the volume; slot: where the main window keeps the open page.
    int32_t choice = 0;
    bool morePagesFollow = true;
    RtcEngine* rtc = nullptr;
    CSpeaker** slot = nullptr;

    void RefreshDevices();
    void TakeEngine(RtcEngine* engine);
    void ShowVolume(int volume);
    bool Playing() const { return playing_; }

    QComboBox* DeviceList() const { return devices_; }
    QSlider* VolumeBar() const { return volume_; }
    QPushButton* TestButton() const { return test_; }

protected:
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    bool OnWizardFinish() override;

private:
    void OnDeviceChosen(int index);
    void OnTest();
    void StartTestSound();
    void StopTestSound();
    void ReadVolume();
    void ShowChoice();

    int outputCount_ = 0;
    bool playing_ = false;
    QComboBox* devices_ = nullptr;
    QSlider* volume_ = nullptr;
    QPushButton* test_ = nullptr;
};
