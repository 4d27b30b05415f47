#pragma once
// CMixerControl: one on/off control of a sound card's mixer, found through alsa-lib's simple
// mixer on the card behind a sound device, with the values of its channels. The mixer stays open
// while the control is bound and is watched on a thread of its own: a change made by another
// program is posted to the callback window as message 0x3D1 with the control's identifier.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;
struct _snd_mixer;
struct _snd_mixer_elem;

inline constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

class CMixerControl {
public:
    static constexpr int64_t kControlId = 1;

    CMixerControl() = default;
    ~CMixerControl() { Close(); }
    CMixerControl(const CMixerControl&) = delete;
    CMixerControl& operator=(const CMixerControl&) = delete;

    // The mixer name (alsa-lib's) of the card behind a sound device of the engine: "default" for
    // ALSA's default device, "hw:N" for card N; empty for a device no card stands behind (a
    // sound server's own device).
    static std::string MixerOf(const std::string& driver, const std::string& deviceName);

    // Opens `mixer` and binds its automatic gain control: the switch of an element named "Auto
    // Gain Control" (or "AGC"). False when there is none; notifications go to callbackWindow.
    bool Open(const std::string& mixer, QObject* callbackWindow);
    void Close();
    bool IsOpen() const { return mixer_ != nullptr; }

    // One value per channel (one in all when the channels switch together).
    bool Read(std::vector<int32_t>& values);
    bool Write(const std::vector<int32_t>& values);

    const std::string& LineName() const { return lineName_; }
    const std::string& DestinationName() const { return destinationName_; }
    const std::string& LineShortName() const { return lineShortName_; }
    int Channels() const { return channels_; }

private:
    void Watch();

    std::string lineName_;
    std::string destinationName_;
    std::string lineShortName_;
    std::mutex lock_;  // the mixer is used by the window thread and the watch
    _snd_mixer* mixer_ = nullptr;
    _snd_mixer_elem* element_ = nullptr;
    bool capture_ = true;  // a capture switch; else a playback switch (some cameras' AGC)
    std::vector<int> channelIds_;
    int channels_ = 0;
    QObject* callbackWindow_ = nullptr;
    int stopPipe_[2] = {-1, -1};
    std::thread watch_;
};
