#pragma once
// The stored sound-device choices: "Audio Devices" of section "Audio", the speaker's choice first
// ("%d,%d", default "0,0"). A choice is an index of the pages' device lists: 0 is the automatic
// entry, n the device numbered n - 1.
#include <cstdint>
#include <string>

struct AudioDeviceChoice {
    int32_t speaker = 0;
    int32_t microphone = 0;
};

// Parsed the way "%d,%d" reads: a part that is not a number stays 0.
AudioDeviceChoice ParseAudioDevices(const std::string& text);
AudioDeviceChoice ReadAudioDevices();
void WriteAudioDevices(AudioDeviceChoice choice);

// A choice beyond the devices present falls back to the automatic entry.
constexpr int32_t ClampDeviceChoice(int32_t choice, int32_t deviceCount) { return choice > deviceCount ? 0 : choice; }
// The device number a choice stands for: the automatic entry means device 0.
constexpr int DeviceNumberOf(int32_t choice) { return choice > 0 ? choice - 1 : 0; }
