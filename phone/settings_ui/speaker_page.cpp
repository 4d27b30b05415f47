/*
 * Lets the user pick a speaker, hear a test sound on it and set its volume, with the engine in rtc
 * doing the audio work. The constructor only lays out the controls; OnInitDialog then fills the
 * device list, reads the volume and publishes the page through slot. choice is an index into the
 * list and is what the test sound and the message to the sheet's owner use. playing_ keeps the
 * button's text in step with the sound, and leaving the page or changing the device goes through
 * StopTestSound.
 */
#include "settings_ui/speaker_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "call/rtc_engine.h"
#include "core/audio_devices.h"
#include "core/window_messages.h"
#include "resources/resource_paths.h"
#include "resources/string_table.h"
#include "settings_ui/audio_page_controls.h"
#include "settings_ui/property_sheet.h"
#include "window/window_message.h"

namespace {

constexpr int kDialogId = 317;
constexpr int kDeviceList = 1011, kVolumeBar = 1013, kTestButton = 1034;
constexpr uint32_t kTestText = 6704, kStopText = 6705;

}  // namespace

CSpeaker::CSpeaker() : CPropertyPage(kDialogId, "Speaker")
{
    auto* intro = new QLabel(Text(2110, "Click TEST to play a sample sound, and then use the slider bar below to "
                                        "adjust the volume level.  "),
                             this);
    intro->setWordWrap(true);
    Body()->addWidget(intro);
    Body()->addSpacing(6);
    Body()->addWidget(new QLabel(Text(2111, "Select Speaker Device"), this));
    devices_ = MakeDeviceList(this);
    devices_->setObjectName(QString::number(kDeviceList));
    Body()->addWidget(devices_);
    Body()->addSpacing(6);
    auto* row = new QHBoxLayout;
    test_ = new QPushButton(QString::fromStdString(LoadString(kTestText)), this);
    test_->setObjectName(QString::number(kTestButton));
    row->addWidget(test_);
    row->addStretch(1);
    Body()->addLayout(row);
    Body()->addWidget(new QLabel(Text(2112, "Speaker Volume"), this));
    volume_ = MakeVolumeTrackBar(this, [this](int v) {
        // rtc is read at the moment the slider moves, so an engine handed over later by TakeEngine
        // is the one that gets the volume.
        if (rtc) rtc->SetVolume(RtcEngine::kSpeaker, v);
    });
    volume_->setObjectName(QString::number(kVolumeBar));
    Body()->addWidget(volume_);
    auto* hint = new QLabel(Text(2113, "If there is no sound, check that your speakers or headphones are correctly "
                                       "connected."),
                            this);
    hint->setWordWrap(true);
    Body()->addWidget(hint);
    Body()->addStretch(1);
    // The activated signal comes from the user's own choice, not from setCurrentIndex, so
    // ShowChoice does not lead back into OnDeviceChosen.
    connect(devices_, &QComboBox::activated, this, &CSpeaker::OnDeviceChosen);
    connect(test_, &QPushButton::clicked, this, &CSpeaker::OnTest);
}

CSpeaker::~CSpeaker()
{
    StopTestSound();
    // Cleared only while it still points here, so that another page which has since put itself in
    // the slot stays registered.
    if (slot && *slot == this) *slot = nullptr;
}

void CSpeaker::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    outputCount_ = FillDeviceList(devices_, rtc, RtcEngine::kSpeaker);
    ReadVolume();
    if (slot) *slot = this;
    ShowChoice();
}

// A choice past the end shows the first entry but is not changed: with 2 entries and choice 3, row
// 0 is shown and choice stays 3.
void CSpeaker::ShowChoice() { devices_->setCurrentIndex(choice < devices_->count() ? choice : 0); }

void CSpeaker::ReadVolume()
{
    if (rtc) volume_->setValue(rtc->GetVolume(RtcEngine::kSpeaker));
}

void CSpeaker::OnSetActive()
{
    if (Sheet())
        Sheet()->SetWizardButtons(CPropertySheet::kBack | (morePagesFollow ? CPropertySheet::kNext : CPropertySheet::kFinish));
}

bool CSpeaker::OnKillActive()
{
    StopTestSound();
    return true;
}

bool CSpeaker::OnWizardFinish()
{
    StopTestSound();
    return true;
}

void CSpeaker::OnDeviceChosen(int index)
{
    choice = index;
    if (Sheet() && Sheet()->Owner()) Sheet()->Owner()->SendMessage(WM_PHONE_AUDIO_DEVICE, 2, choice);
    StopTestSound();
    SetModified();
    // Read after the owner has been told of the new device, so the slider takes the volume the
    // engine reports from then on.
    ReadVolume();
}

void CSpeaker::OnTest()
{
    if (playing_)
        StopTestSound();
    else
        StartTestSound();
}

void CSpeaker::StartTestSound()
{
    const QByteArray wave = LoadWaveResource(PhoneResource::kTestSound);
    // Nothing plays when there is no such speaker or the sound cannot be played on it.
    if (!rtc || wave.isEmpty() || rtc->StartTestSound(DeviceNumberOf(choice), wave.toStdString()) < 0) return;
    // Reached only when the engine accepted the sound; after a failed start the button keeps its
    // test text and the next click tries again.
    playing_ = true;
    test_->setText(QString::fromStdString(LoadString(kStopText)));
}

void CSpeaker::StopTestSound()
{
    // Several paths may call this in turn, such as finishing the wizard and then destroying the
    // page; later calls end here.
    if (!playing_) return;
    if (rtc) rtc->StopTestSound();
    playing_ = false;
    test_->setText(QString::fromStdString(LoadString(kTestText)));
}

void CSpeaker::RefreshDevices()
{
    outputCount_ = FillDeviceList(devices_, rtc, RtcEngine::kSpeaker);
    // The list may have become shorter, so choice is fitted to the new count before ShowChoice
    // uses it.
    choice = ClampDeviceChoice(choice, outputCount_);
    ShowChoice();
    StopTestSound();
    ReadVolume();
}

void CSpeaker::ShowVolume(int volume) { volume_->setValue(volume); }

void CSpeaker::TakeEngine(RtcEngine* engine)
{
    rtc = engine;
    if (IsCreated()) RefreshDevices();
}
