/*
 * Shows whether the engine cancels echo and lets the user switch it. A click changes only the
 * page's echoCancellation; the engine gets the value on Next. The engine may arrive before or
 * after the page is created, and both ways lead to ShowEchoCancellation.
 */
#include "settings_ui/audio_tune_intro_page.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "call/rtc_engine.h"
#include "settings_ui/audio_page_controls.h"
#include "settings_ui/property_sheet.h"

namespace {

constexpr int kDialogId = 296;
constexpr int kEchoBox = 1046;

}  // namespace

CAudioTuneIntro::CAudioTuneIntro() : CPropertyPage(kDialogId, "Audio Tuning Wizard")
{
    echoBox_ = new QCheckBox(Text(kEchoBox, "Enable Acoustic Echo Cancellation - this can be turned off if you are "
                                            "using a headset or handset."),
                             this);
    Body()->addLayout(WrappedCheckBox(echoBox_));
    Body()->addStretch(1);
    connect(echoBox_, &QCheckBox::clicked, this, [this] {
        SetModified();
        ReadControls();
    });
}

void CAudioTuneIntro::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ShowEchoCancellation();
}

void CAudioTuneIntro::TakeEngine(RtcEngine* engine)
{
    rtc = engine;
    // Before creation it is enough to keep the pointer, as OnInitDialog shows the state later.
    if (IsCreated()) ShowEchoCancellation();
}

void CAudioTuneIntro::ShowEchoCancellation()
{
    // This platform's engine always has echo cancellation; there is no sound acceleration to choose.
    const int value = rtc ? rtc->GetEchoCancel() : -1;
    echoBox_->setEnabled(value >= 0);
    // A negative value means no engine or no answer. Forgetting the engine keeps OnWizardNext from
    // setting it; 0 is off and anything above is on.
    if (value < 0) rtc = nullptr;
    echoCancellation = value > 0;
    echoBox_->setChecked(echoCancellation);
}

void CAudioTuneIntro::OnSetActive()
{
    // Back is left out where this page is the wizard's first.
    if (Sheet()) Sheet()->SetWizardButtons(backAllowed ? CPropertySheet::kBack | CPropertySheet::kNext
                                                        : CPropertySheet::kNext);
}

void CAudioTuneIntro::ReadControls() { echoCancellation = echoBox_->isChecked(); }

bool CAudioTuneIntro::OnWizardNext()
{
    ReadControls();
    if (rtc) rtc->SetEchoCancel(echoCancellation);
    return true;
}
