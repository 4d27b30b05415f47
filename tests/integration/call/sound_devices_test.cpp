// The engine's sound devices on a real sound server (a private PulseAudio with a null speaker and
// a sine-wave microphone), and without any: the device lists, the level meter's capture following
// the microphone's mute on the server, the test sound as a stream of its own, and devices that
// come and go while the engine runs. Each case runs in a process of its own (ctest names them),
// since the media library connects to the sound server once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "call/rtc_engine.h"
#include "support/loaded_rtc_engine.h"
#include "support/private_home.h"
#include "support/private_pulse_server.h"

namespace {

using namespace std::chrono_literals;

class SoundDevices : public ::testing::Test {
protected:
    void StartEngine()
    {
        engine_ = LoadedRtcEngine([this](uint64_t kind, int64_t lParam) {
            if (kind == kRtcClientOther && lParam == 1) ++deviceChanges_;
        });
        ASSERT_EQ(engine_->Start(home_.data().string()), 0);
    }
    // Runs the event loop until done() holds; false when it did not within the time (generous:
    // the sound server and the media ticker share a loaded machine with other tests).
    template <typename Done>
    bool Until(Done done, std::chrono::milliseconds timeout = 20s)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeout.count()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    int NumberOf(int direction, const std::string& name) const
    {
        const auto devices = engine_->Devices(direction);
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name.find(name) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    static std::string TestWave()
    {
        QFile f(QStringLiteral(TEST_WAVE_FILE));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    PrivateHome home_;
    std::unique_ptr<RtcEngine> engine_;
    int deviceChanges_ = 0;
};

TEST_F(SoundDevices, MeterFollowsTheMicrophoneAndTheTestSoundIsAStream)
{
    PrivatePulseServer pulse(home_.root());
    ASSERT_TRUE(pulse.ready());
    StartEngine();
    const int microphone = NumberOf(RtcEngine::kMicrophone, "Sine source");
    const int speaker = NumberOf(RtcEngine::kSpeaker, "Null Output");
    ASSERT_GE(microphone, 0);
    ASSERT_GE(speaker, 0);
    for (const auto& d : engine_->Devices(RtcEngine::kMicrophone)) EXPECT_FALSE(d.id.empty());

    ASSERT_EQ(engine_->StartLevelCapture(microphone), 0);
    // The media ticker opens the server's stream on its own thread, some time after the start.
    EXPECT_TRUE(Until([&] { return pulse.Count("source-outputs") == 1; })) << pulse.Count("source-outputs");
    EXPECT_TRUE(Until([&] { return engine_->LevelCapturePeak() > 1000; })) << engine_->LevelCapturePeak();
    ASSERT_TRUE(pulse.Pactl(std::string("set-source-mute ") + PrivatePulseServer::kMicrophone + " 1"));
    EXPECT_TRUE(Until([&] { return engine_->LevelCapturePeak() == 0; })) << engine_->LevelCapturePeak();
    ASSERT_TRUE(pulse.Pactl(std::string("set-source-mute ") + PrivatePulseServer::kMicrophone + " 0"));
    EXPECT_TRUE(Until([&] { return engine_->LevelCapturePeak() > 1000; })) << engine_->LevelCapturePeak();
    engine_->StopLevelCapture();
    EXPECT_EQ(engine_->LevelCapturePeak(), 0);
    EXPECT_TRUE(Until([&] { return pulse.Count("source-outputs") == 0; }));

    const std::string wave = TestWave();
    ASSERT_FALSE(wave.empty());
    ASSERT_EQ(engine_->StartTestSound(speaker, wave), 0);
    EXPECT_TRUE(Until([&] { return pulse.Count("sink-inputs") == 1; })) << pulse.Count("sink-inputs");
    EXPECT_EQ(engine_->StartTestSound(speaker, "not a wave"), -1);
    EXPECT_TRUE(Until([&] { return pulse.Count("sink-inputs") == 0; })) << "a refused start stops the old one";
    ASSERT_EQ(engine_->StartTestSound(speaker, wave), 0);
    engine_->StopTestSound();
    EXPECT_TRUE(Until([&] { return pulse.Count("sink-inputs") == 0; }));
    EXPECT_EQ(engine_->StartTestSound(99, wave), -1);
    EXPECT_EQ(engine_->StartLevelCapture(99), -1);
}

TEST_F(SoundDevices, DevicesThatComeAndGoAreListedAgain)
{
    PrivatePulseServer pulse(home_.root());
    ASSERT_TRUE(pulse.ready());
    StartEngine();
    // The engine's watch of the server connects in the background; changes before it are unseen.
    ASSERT_TRUE(Until([&] {
        const std::optional<std::string> clients = pulse.Pactl("list clients");
        return clients && clients->find("Vellicor device watch") != std::string::npos;
    }));
    const size_t speakers = engine_->Devices(RtcEngine::kSpeaker).size();
    const std::optional<std::string> headset = pulse.Pactl("load-module module-null-sink sink_name=headset "
                                                           "sink_properties=device.description=Headset");
    ASSERT_TRUE(headset);
    EXPECT_TRUE(Until([&] { return deviceChanges_ > 0; })) << "no device change reported";
    EXPECT_EQ(engine_->Devices(RtcEngine::kSpeaker).size(), speakers + 1);
    EXPECT_GE(NumberOf(RtcEngine::kSpeaker, "Headset"), 0);

    // The microphone pulled out while the meter and the test sound run.
    const int microphone = NumberOf(RtcEngine::kMicrophone, "Sine source");
    ASSERT_EQ(engine_->StartLevelCapture(microphone), 0);
    ASSERT_EQ(engine_->StartTestSound(NumberOf(RtcEngine::kSpeaker, "Headset"), TestWave()), 0);
    ASSERT_TRUE(Until([&] { return engine_->LevelCapturePeak() > 0; }));
    const int changes = deviceChanges_;
    ASSERT_TRUE(pulse.Pactl("unload-module module-sine-source"));
    ASSERT_TRUE(pulse.Pactl("unload-module " + headset->substr(0, headset->find('\n'))));
    EXPECT_TRUE(Until([&] { return deviceChanges_ > changes; }));
    EXPECT_TRUE(Until([&] {
        return NumberOf(RtcEngine::kMicrophone, "Sine source") == -1 && NumberOf(RtcEngine::kSpeaker, "Headset") == -1;
    }));
    // The server moves orphaned streams to its other devices; stopping still ends them.
    engine_->StopLevelCapture();
    engine_->StopTestSound();
    EXPECT_TRUE(Until([&] { return pulse.Count("source-outputs") == 0 && pulse.Count("sink-inputs") == 0; }));
}

TEST_F(SoundDevices, NoSoundDeviceAtAll)
{
    // A server address where none listens: the machine has no sound at all.
    home_.Set("PULSE_SERVER", "unix:" + (home_.root() / "no-server").string());
    StartEngine();
    EXPECT_EQ(engine_->StartLevelCapture(0), -1);
    EXPECT_EQ(engine_->LevelCapturePeak(), 0);
    EXPECT_EQ(engine_->StartTestSound(0, TestWave()), -1);
    for (int direction : {RtcEngine::kMicrophone, RtcEngine::kSpeaker})
        for (const auto& d : engine_->Devices(direction)) EXPECT_NE(d.driver, "PulseAudio");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
