#pragma once
// CAudioTuneIntro (dialog 296, "Audio Tuning Wizard"): the first audio page; switches the engine's
// echo cancellation, handed over when the page is left with Next.
#include "settings_ui/property_page.h"

class QCheckBox;
class RtcEngine;

class CAudioTuneIntro : public CPropertyPage {
    Q_OBJECT
public:
    CAudioTuneIntro();

    // Set by the wizard's creator. rtc: null when the phone has no engine (the box is then
    // disabled); it is forgotten when the engine cannot say whether it cancels echo.
    bool backAllowed = true;
    RtcEngine* rtc = nullptr;
    bool echoCancellation = false;
    QCheckBox* EchoBox() const { return echoBox_; }
    void TakeEngine(RtcEngine* engine);

protected:
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardNext() override;

private:
    void ReadControls();
    void ShowEchoCancellation();

    QCheckBox* echoBox_ = nullptr;
};
