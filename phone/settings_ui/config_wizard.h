#pragma once
// CConfig, the wizard in its two forms: the first-run configuration ("Configuration": country,
// dialing rules, the audio pages, completion) and the audio tuning wizard ("Audio Tune": the audio
// pages only). Each page hands its result to the main window as the user leaves it, so a Cancel
// keeps what earlier pages handed over.
#include "settings_ui/property_sheet.h"

class CAudioTuneIntro;
class CDialRules;
class CIntro;
class CMicrophone;
class CRegSuccess;
class CSpeaker;
class RtcEngine;

class CConfig : public CPropertySheet {
    Q_OBJECT
public:
    // The captions of the two forms in the string table.
    static constexpr uint32_t kConfigurationCaption = 2010, kAudioTuneCaption = 2011;

    // fullConfiguration: the first-run wizard; askCountry: ask for the country and show the
    // dialing rules page (off after installed dialing rules were applied).
    CConfig(const QString& caption, bool fullConfiguration, bool askCountry, MessageTarget* owner,
            QWidget* parent = nullptr, int startPage = 0);

    bool FullConfiguration() const { return fullConfiguration_; }
    bool AskCountry() const { return askCountry_; }
    // Null where the form has no such page.
    CIntro* Intro() const { return intro_; }
    CDialRules* DialRules() const { return dialRules_; }
    CAudioTuneIntro* AudioTuneIntro() const { return audioTuneIntro_; }
    CMicrophone* Microphone() const { return microphone_; }
    CSpeaker* Speaker() const { return speaker_; }
    // The engine started while the wizard is open (the first-run wizard opens before it loads):
    // the audio pages take it and show its devices.
    void TakeEngine(RtcEngine* rtc);
    CRegSuccess* RegSuccess() const { return regSuccess_; }

private:
    // The audio introduction, microphone and speaker pages, in both forms, between the dialing
    // rules and the completion page.
    void AddAudioPages();

    bool fullConfiguration_;
    bool askCountry_;
    CIntro* intro_ = nullptr;
    CDialRules* dialRules_ = nullptr;
    CAudioTuneIntro* audioTuneIntro_ = nullptr;
    CMicrophone* microphone_ = nullptr;
    CSpeaker* speaker_ = nullptr;
    CRegSuccess* regSuccess_ = nullptr;
};
