// The audio tuning wizard on the phone window with its SIP engine, against a private PulseAudio
// (a null speaker and a sine-wave microphone) and on a machine with no sound at all: the three
// pages, the level meter following the microphone's mute on the server, the automatic volume
// lowering, the test sound as a stream of the server's, and devices that go away while it runs.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "call/rtc_engine.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "settings_ui/audio_tune_intro_page.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/level_meter.h"
#include "settings_ui/microphone_page.h"
#include "settings_ui/mixer_check_box.h"
#include "settings_ui/speaker_page.h"
#include "support/private_home.h"
#include "support/private_pulse_server.h"
#include "window/main_window.h"

namespace {

using namespace std::chrono_literals;

class AudioTuning : public ::testing::Test {
protected:
    void OpenPhone()
    {
        StartParams() = StartParameters{};
        SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:1");
        window_ = std::make_unique<CMainWindow>();
        window_->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->RtcLoading(); }, 20000)) << "the engine did not load";
        ASSERT_NE(window_->Rtc(), nullptr);
    }
    // Opens the audio tuning wizard from the phone's context menu; `drive` runs inside it.
    void RunWizard(const std::function<void(CConfig&)>& drive)
    {
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, QPoint(91, 190));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "no context menu";
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().remove('&') == "Audio Tuning Wizard") item = a;
        ASSERT_TRUE(item) << "no Audio Tuning Wizard in the menu";
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* wizard = qobject_cast<CConfig*>(QApplication::activeModalWidget());
            if (!wizard) {
                ADD_FAILURE() << "no wizard opened";
                return;
            }
            drive(*wizard);
            driven = true;
            wizard->reject();
        });
        item->trigger();
        menu->close();
        EXPECT_TRUE(driven);
    }
    static void Next(CConfig& wizard) { QTest::mouseClick(wizard.NextButton(), Qt::LeftButton); }

    std::unique_ptr<CMainWindow> window_;
};

TEST_F(AudioTuning, MicrophoneMeterAndSpeakerTestOnTheSoundServer)
{
    PrivatePulseServer pulse(std::getenv("HOME"));
    ASSERT_TRUE(pulse.ready());
    OpenPhone();
    RunWizard([&](CConfig& wizard) {
        EXPECT_EQ(wizard.windowTitle(), "Audio Tune");
        EXPECT_EQ(wizard.PageCount(), 3);
        EXPECT_FALSE(wizard.BackButton()->isVisible() && wizard.BackButton()->isEnabled());
        EXPECT_TRUE(wizard.AudioTuneIntro()->EchoBox()->isEnabled());
        EXPECT_TRUE(wizard.AudioTuneIntro()->EchoBox()->isChecked()) << "the engine cancels echo";

        Next(wizard);
        CMicrophone* microphone = wizard.Microphone();
        ASSERT_EQ(wizard.ActivePage(), microphone);
        EXPECT_EQ(window_->MicrophonePage(), microphone);
        QComboBox* devices = microphone->DeviceList();
        EXPECT_EQ(devices->itemText(0), "<<Auto Select System Default>>");
        EXPECT_GE(devices->findText("Sine source", Qt::MatchStartsWith), 1);
        EXPECT_EQ(microphone->VolumeBar()->value(), 65535) << "the set-up starts at full volume";
        // The sine wave moves the meter; muted on the server it falls, unmuted it rises again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return microphone->Meter()->Peak() > 1000; }, 5000));
        ASSERT_TRUE(pulse.Pactl(std::string("set-source-mute ") + PrivatePulseServer::kMicrophone + " 1"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return microphone->Meter()->Peak() == 0; }, 5000));
        ASSERT_TRUE(pulse.Pactl(std::string("set-source-mute ") + PrivatePulseServer::kMicrophone + " 0"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return microphone->Meter()->Peak() > 1000; }, 5000));
        // The gain switch needs a sound card's mixer; the server's own devices have none.
        EXPECT_FALSE(microphone->GainBox()->isEnabled());

        // Too loud: each report lowers the volume by 4095, to 0 at the end.
        microphone->VolumeBar()->setValue(4000);
        microphone->SendMessage(WM_MIC_TOO_LOUD);
        EXPECT_EQ(microphone->VolumeBar()->value(), 0);
        EXPECT_EQ(window_->Rtc()->GetVolume(RtcEngine::kMicrophone), 0);

        Next(wizard);
        EXPECT_FALSE(microphone->Meter()->Running()) << "the meter records only on its page";
        EXPECT_TRUE(QTest::qWaitFor([&] { return pulse.Count("source-outputs") == 0; }, 5000));
        CSpeaker* speaker = wizard.Speaker();
        ASSERT_EQ(wizard.ActivePage(), speaker);
        EXPECT_TRUE(wizard.FinishButton()->isVisible()) << "the speaker page is the last";
        QPushButton* test = speaker->TestButton();
        EXPECT_EQ(test->text(), "TEST");
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_EQ(test->text(), "STOP");
        EXPECT_EQ(pulse.Count("sink-inputs"), 1);
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_EQ(test->text(), "TEST");
        EXPECT_TRUE(QTest::qWaitFor([&] { return pulse.Count("sink-inputs") == 0; }, 5000));

        // Playing while the speaker is pulled out: the sound stops and the list follows.
        const int speakers = speaker->DeviceList()->count();
        const std::optional<std::string> headset =
            pulse.Pactl("load-module module-null-sink sink_name=headset sink_properties=device.description=Headset");
        ASSERT_TRUE(headset);
        EXPECT_TRUE(QTest::qWaitFor([&] { return speaker->DeviceList()->count() == speakers + 1; }, 5000));
        const int headsetIndex = speaker->DeviceList()->findText("Headset");
        ASSERT_GE(headsetIndex, 1);
        speaker->DeviceList()->setCurrentIndex(headsetIndex);
        emit speaker->DeviceList()->activated(headsetIndex);
        EXPECT_EQ(SettingsStore::GetString("Audio", "Audio Devices", ""),
                  std::to_string(headsetIndex) + ",0");
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_EQ(test->text(), "STOP");
        ASSERT_TRUE(pulse.Pactl("unload-module " + headset->substr(0, headset->find('\n'))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return speaker->DeviceList()->count() == speakers; }, 5000));
        EXPECT_EQ(test->text(), "TEST");
        EXPECT_FALSE(speaker->Playing());
        // A choice still within the shorter list stays (only one beyond it falls back).
        EXPECT_EQ(speaker->DeviceList()->currentIndex(), speaker->choice);
        EXPECT_EQ(window_->settings.speakerDevice, speaker->choice);
    });
    EXPECT_EQ(window_->MicrophonePage(), nullptr);
    EXPECT_EQ(window_->SpeakerPage(), nullptr);
    EXPECT_EQ(pulse.Count("sink-inputs"), 0);
    EXPECT_EQ(pulse.Count("source-outputs"), 0);
}

TEST_F(AudioTuning, FirstRunWizardPagesGetTheEngineThatLoadsMeanwhile)
{
    PrivatePulseServer pulse(std::getenv("HOME"));
    ASSERT_TRUE(pulse.ready());
    StartParams() = StartParameters{};
    SettingsStore::WriteInt("Configuration", "Install Wizard", 1);
    bool listed = false;
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<CConfig*>(QApplication::activeModalWidget());
        if (!wizard) {
            ADD_FAILURE() << "no first-run wizard";
            return;
        }
        EXPECT_EQ(wizard->windowTitle(), "Configuration");
        // The engine starts while the wizard is open; the microphone page lists its devices.
        wizard->SetActivePage(wizard->Microphone());
        listed = QTest::qWaitFor(
            [&] { return wizard->Microphone()->DeviceList()->findText("Sine source", Qt::MatchStartsWith) > 0; },
            20000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->Microphone()->Meter()->Peak() > 0; }, 5000));
        wizard->reject();
        // The message that a cancelled first run shows.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
    });
    window_ = std::make_unique<CMainWindow>();
    EXPECT_TRUE(listed);
    SettingsStore::WriteInt("Configuration", "Install Wizard", 0);
}

TEST_F(AudioTuning, NoSoundDeviceAtAll)
{
    setenv("PULSE_SERVER", (std::string("unix:") + std::getenv("HOME") + "/no-server").c_str(), 1);
    SettingsStore::WriteString("Audio", "Audio Devices", "9,7");
    OpenPhone();
    EXPECT_EQ(window_->settings.speakerDevice, 0) << "reset: the devices are not there";
    EXPECT_EQ(window_->settings.microphoneDevice, 0);
    RunWizard([&](CConfig& wizard) {
        Next(wizard);
        CMicrophone* microphone = wizard.Microphone();
        EXPECT_EQ(microphone->DeviceList()->count(), 1) << "only the automatic entry";
        EXPECT_FALSE(microphone->Meter()->Running());
        QTest::qWait(300);
        EXPECT_EQ(microphone->Meter()->Peak(), 0);
        EXPECT_FALSE(microphone->GainBox()->isEnabled());
        Next(wizard);
        CSpeaker* speaker = wizard.Speaker();
        EXPECT_EQ(speaker->DeviceList()->count(), 1);
        QTest::mouseClick(speaker->TestButton(), Qt::LeftButton);
        EXPECT_EQ(speaker->TestButton()->text(), "TEST") << "nothing to play on";
        EXPECT_FALSE(speaker->Playing());
    });
    unsetenv("PULSE_SERVER");
}

}  // namespace

namespace {

TEST(LevelMeterLayout, BarColoursAndDivisions)
{
    // A 160-pixel meter: half mark at 80, three-quarter mark at 120.
    const QRect meter(1, 1, 160, 14);
    struct Case {
        int peak;
        int barRight;
    };
    for (const Case& c : {Case{0, 1}, Case{20000, 1 + 106}, Case{25000, 1 + 133}, Case{30000, 161}, Case{32767, 161}}) {
        const CLevelMeter::Layout l = CLevelMeter::LayOut(meter, c.peak);
        EXPECT_EQ(l.barRight, c.barRight) << c.peak;
        EXPECT_EQ(l.halfMark, 81);
        EXPECT_EQ(l.threeQuarterMark, 121);
    }
    // 20000: green to the half mark and yellow beyond, two thirds of the width.
    const CLevelMeter::Layout twoThirds = CLevelMeter::LayOut(meter, 20000);
    EXPECT_GT(twoThirds.barRight, twoThirds.halfMark);
    EXPECT_LT(twoThirds.barRight, twoThirds.threeQuarterMark);
    const CLevelMeter::Layout odd = CLevelMeter::LayOut(QRect(0, 0, 100, 10), 0);
    EXPECT_EQ(odd.divisions.front(), 6) << "6.25 truncated";
    EXPECT_EQ(odd.divisions[1], 12) << "12.5 truncated";
    EXPECT_EQ(odd.divisions.back(), 93) << "93.75 truncated";
}

}  // namespace
