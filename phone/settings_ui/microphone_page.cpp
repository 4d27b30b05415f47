/*
 * Lets the user pick a microphone and finds its volume by starting high and stepping down while
 * the meter reports peaks that are too loud. SetUp is the common path: opening the page, choosing
 * a device and refreshing the devices all lead there, to reset the volume, restart the meter if
 * the page is showing, and bind the gain box to the device's mixer. The meter runs only between
 * OnSetActive and OnKillActive, which active_ records. The meter's messages arrive at SendMessage,
 * which moves both the slider and the engine's volume.
 */
#include "settings_ui/microphone_page.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "call/rtc_engine.h"
#include "core/audio_devices.h"
#include "core/window_messages.h"
#include "settings_ui/audio_page_controls.h"
#include "settings_ui/level_meter.h"
#include "settings_ui/mixer_check_box.h"
#include "settings_ui/property_sheet.h"

namespace {

constexpr int kDialogId = 316;
constexpr int kDeviceList = 1011, kVolumeBar = 1013, kMeter = 1024, kGainBox = 1045;
constexpr int kVolumeStep = 4095;
constexpr int kMeterHeight = 16;

}  // namespace

CMicrophone::CMicrophone() : CPropertyPage(kDialogId, "Microphone")
{
    auto* intro = new QLabel(Text(2100, "To automatically set your microphone input volume please read the "
                                        "following sentences into your microphone:"),
                             this);
    intro->setWordWrap(true);
    Body()->addWidget(intro);
    auto* sentence = new QLabel(Text(2101, "\"These pages help you to adjust your sound and microphone volume "
                                           "levels. These settings can also be adjusted during a telephone call "
                                           "with the audio mixer panel.\"  "),
                                this);
    sentence->setWordWrap(true);
    QFont italic = sentence->font();
    italic.setItalic(true);
    sentence->setFont(italic);
    Body()->addWidget(sentence);
    Body()->addSpacing(6);
    Body()->addWidget(new QLabel(Text(2102, "Select Microphone Device"), this));
    devices_ = MakeDeviceList(this);
    devices_->setObjectName(QString::number(kDeviceList));
    Body()->addWidget(devices_);
    Body()->addSpacing(6);
    meter_ = new CLevelMeter(this, this);
    meter_->setObjectName(QString::number(kMeter));
    meter_->setFixedHeight(kMeterHeight);
    Body()->addWidget(meter_);
    Body()->addWidget(new QLabel(Text(2103, "Microphone Volume"), this));
    volume_ = MakeVolumeTrackBar(this, [this](int v) { SetVolume(v); });
    volume_->setObjectName(QString::number(kVolumeBar));
    Body()->addWidget(volume_);
    gain_ = new CMixerCheckBox(Text(kGainBox, "Automatic Microphone Gain (AGC) - it is recommended that this is not "
                                              "selected."),
                               this);
    gain_->setObjectName(QString::number(kGainBox));
    Body()->addLayout(WrappedCheckBox(gain_));
    Body()->addStretch(1);
    // activated fires for the user's own picks, so setting the index in ShowChoice does not come
    // back as a new choice.
    connect(devices_, &QComboBox::activated, this, &CMicrophone::OnDeviceChosen);
}

CMicrophone::~CMicrophone()
{
    meter_->Stop();
    // The slot is cleared only while it still holds this page; another page registered there since
    // then stays.
    if (slot && *slot == this) *slot = nullptr;
}

void CMicrophone::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    FillDeviceList(devices_, rtc, RtcEngine::kMicrophone);
    ShowChoice();
    SetUp();
    if (slot) *slot = this;
}

void CMicrophone::ShowChoice()
{
    // A choice beyond the list shows entry 0, but choice itself is left as it is.
    devices_->setCurrentIndex(choice < devices_->count() ? choice : 0);
}

void CMicrophone::SetUp()
{
    volume_->setValue(65535);
    // A slider already at 65535 signals no change, so the engine is told directly.
    SetVolume(65535);
    // While the page is hidden the meter stays off; OnSetActive starts it later.
    if (active_) {
        meter_->Stop();
        meter_->Start(rtc, DeviceNumberOf(choice));
    }
    const int number = DeviceNumberOf(choice);
    const std::vector<RtcEngine::SoundDevice> devices =
        rtc ? rtc->Devices(RtcEngine::kMicrophone) : std::vector<RtcEngine::SoundDevice>{};
    // A negative number becomes a huge size_t and fails this test too, so the box is then unbound
    // and disabled.
    if (static_cast<size_t>(number) < devices.size())
        gain_->Bind(devices[static_cast<size_t>(number)].driver, devices[static_cast<size_t>(number)].name);
    else
        gain_->BindMixer({});
}

void CMicrophone::OnSetActive()
{
    FillDeviceList(devices_, rtc, RtcEngine::kMicrophone);
    ShowChoice();
    if (Sheet()) Sheet()->SetWizardButtons(CPropertySheet::kBack | CPropertySheet::kNext);
    meter_->Start(rtc, DeviceNumberOf(choice));
    active_ = true;
}

bool CMicrophone::OnKillActive()
{
    meter_->Stop();
    active_ = false;
    return true;
}

void CMicrophone::OnDeviceChosen(int index)
{
    SetModified();
    // SetUp derives the device number from choice, so the new index must be stored first.
    choice = index;
    if (Sheet() && Sheet()->Owner()) Sheet()->Owner()->SendMessage(WM_PHONE_AUDIO_DEVICE, 1, choice);
    SetUp();
}

void CMicrophone::SetVolume(int volume)
{
    if (rtc) rtc->SetVolume(RtcEngine::kMicrophone, volume);
}

int64_t CMicrophone::SendMessage(uint32_t message, uint64_t, int64_t)
{
    if (message != WM_MIC_TOO_LOUD) return 0;
    const int p = volume_->value();
    // From 65535 the first message gives 61440; sixteen bring it to 15, and the next stops at 0
    // instead of going negative.
    const int lowered = p < kVolumeStep + 1 ? 0 : p - kVolumeStep;
    volume_->setValue(lowered);
    SetVolume(lowered);
    return 0;
}

void CMicrophone::RefreshDevices()
{
    const int count = FillDeviceList(devices_, rtc, RtcEngine::kMicrophone);
    // The choice is checked against the refilled list's count, and before SetUp uses it to open a
    // device.
    choice = ClampDeviceChoice(choice, count);
    ShowChoice();
    SetUp();
}

void CMicrophone::ShowVolume(int volume) { volume_->setValue(volume); }

void CMicrophone::TakeEngine(RtcEngine* engine)
{
    rtc = engine;
    // A running meter still holds the previous engine and stops its capture during this refresh,
    // so that engine must be alive until the call returns. Before the page is created, storing the
    // pointer is enough, as OnInitDialog fills the list from it.
    if (IsCreated()) RefreshDevices();
}
