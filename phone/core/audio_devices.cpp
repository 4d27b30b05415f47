/*
 * Converts the speaker and microphone choices to and from their single settings string.
 */
#include "core/audio_devices.h"

#include <cstdio>

#include "core/settings_store.h"

AudioDeviceChoice ParseAudioDevices(const std::string& text)
{
    AudioDeviceChoice choice;
    int speaker = 0, microphone = 0;
    // sscanf stops at the first mismatch: "3" sets only the speaker, and "x,2" sets neither,
    // although its second part is a number.
    const int read = std::sscanf(text.c_str(), "%d,%d", &speaker, &microphone);
    if (read >= 1) choice.speaker = speaker;
    if (read == 2) choice.microphone = microphone;
    return choice;
}

AudioDeviceChoice ReadAudioDevices() { return ParseAudioDevices(SettingsStore::GetString("Audio", "Audio Devices", "0,0")); }

void WriteAudioDevices(AudioDeviceChoice choice)
{
    SettingsStore::WriteString("Audio", "Audio Devices",
                               std::to_string(choice.speaker) + "," + std::to_string(choice.microphone));
}
