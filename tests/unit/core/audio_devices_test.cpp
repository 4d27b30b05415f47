/*
 * Follows the chosen speaker and microphone from their stored text, "speaker,microphone", to the
 * device number each selects. Parsing only reads the numbers; ClampDeviceChoice then fits a choice
 * to the devices present, and DeviceNumberOf turns it into a device index.
 */
#include "core/audio_devices.h"

#include "core/settings_store.h"
#include "temp_settings.h"

namespace {

class AudioDevicesTest : public TempSettingsTest {};

TEST_F(AudioDevicesTest, StoredChoicesReadAsTheyWereWritten)
{
    EXPECT_EQ(ReadAudioDevices().speaker, 0) << "missing: 0,0";
    EXPECT_EQ(ReadAudioDevices().microphone, 0);
    WriteAudioDevices({3, 1});
    EXPECT_EQ(SettingsStore::GetString("Audio", "Audio Devices", ""), "3,1") << "speaker first";
    EXPECT_EQ(ReadAudioDevices().speaker, 3);
    EXPECT_EQ(ReadAudioDevices().microphone, 1);

    struct Case {
        const char* text;
        int speaker, microphone;
    };
    // A missing second number reads as 0, but an unreadable first one discards both: "x,4" gives
    // 0,0. Nothing is limited here, so 9 and -1 pass through.
    for (const Case& c : {Case{"9,7", 9, 7}, Case{"2", 2, 0}, Case{"x,4", 0, 0}, Case{"-1,2", -1, 2}, Case{"", 0, 0}}) {
        const AudioDeviceChoice got = ParseAudioDevices(c.text);
        EXPECT_EQ(got.speaker, c.speaker) << c.text;
        EXPECT_EQ(got.microphone, c.microphone) << c.text;
    }
}

TEST(AudioDeviceChoiceRules, ChoicesBeyondTheDevicesFallBackToTheAutomaticEntry)
{
    // "9,7" with two devices each; "3,5" with two playback and four recording devices.
    EXPECT_EQ(ClampDeviceChoice(9, 2), 0);
    EXPECT_EQ(ClampDeviceChoice(7, 2), 0);
    EXPECT_EQ(ClampDeviceChoice(3, 2), 0);
    EXPECT_EQ(ClampDeviceChoice(5, 4), 0);
    EXPECT_EQ(ClampDeviceChoice(2, 2), 2) << "the last device is still present";
    EXPECT_EQ(ClampDeviceChoice(1, 0), 0) << "no device at all";
    // Choices count the devices from 1 and device numbers from 0, so choice 3 is device 2, and
    // choices 0 and 1 both give device 0.
    EXPECT_EQ(DeviceNumberOf(0), 0) << "the automatic entry is device 0";
    EXPECT_EQ(DeviceNumberOf(1), 0);
    EXPECT_EQ(DeviceNumberOf(3), 2);
}

}  // namespace
