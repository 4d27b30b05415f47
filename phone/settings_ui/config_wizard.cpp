/*
 * Puts together the wizard's pages for its two forms and passes a late engine on to the audio
 * pages. The pages are added in the order in which the user meets them, and those a form lacks
 * keep null pointers.
 */
#include "settings_ui/config_wizard.h"

#include "settings_ui/audio_tune_intro_page.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/intro_page.h"
#include "settings_ui/microphone_page.h"
#include "settings_ui/reg_success_page.h"
#include "settings_ui/speaker_page.h"

CConfig::CConfig(const QString& caption, bool fullConfiguration, bool askCountry, MessageTarget* owner,
                 QWidget* parent, int startPage)
    : CPropertySheet(caption, Style::kWizard, owner, parent, startPage),
      fullConfiguration_(fullConfiguration),
      askCountry_(askCountry)
{
    if (fullConfiguration_) AddPage(intro_ = new CIntro(askCountry_, fullConfiguration_));
    // The dialing rules need both flags: the audio tuning form leaves them out even when
    // askCountry is true.
    if (fullConfiguration_ && askCountry_) AddPage(dialRules_ = new CDialRules);
    AddAudioPages();
    if (fullConfiguration_) AddPage(regSuccess_ = new CRegSuccess);
}

void CConfig::AddAudioPages()
{
    AddPage(audioTuneIntro_ = new CAudioTuneIntro);
    AddPage(microphone_ = new CMicrophone);
    AddPage(speaker_ = new CSpeaker);
    // The audio tuning wizard begins with the introduction and ends with the speaker.
    audioTuneIntro_->backAllowed = fullConfiguration_;
    speaker_->morePagesFollow = fullConfiguration_;
}

void CConfig::TakeEngine(RtcEngine* rtc)
{
    // No null checks are needed: the constructor adds these three pages in both forms.
    audioTuneIntro_->TakeEngine(rtc);
    microphone_->TakeEngine(rtc);
    speaker_->TakeEngine(rtc);
}
