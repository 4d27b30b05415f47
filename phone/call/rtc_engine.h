#pragma once
// The only user of the SIP engine (liblinphone): registration through a provisioning profile, one
// outgoing session at a time, DTMF, audio devices, volumes, mute and echo cancellation. Used on
// the window thread only; it drives the engine from a timer there (quickly while a registration
// or a session is under way, once a second registered and idle, not at all with nothing to serve)
// and reports what the engine does through the poster as WM_RTC_EVENT kinds (call/rtc_events.h).
// Results below 0 mean failure. The engine itself lives in a module loaded at run time (call/rtc_engine_loader.h), so
// loading liblinphone does not hold up the phone's start.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call/provisioning_profile.h"
#include "call/rtc_events.h"

class RtcEngine {
public:
    // Receives (kind, packed record); it posts them to the window, so they are handled later.
    using EventPoster = std::function<void(uint64_t kind, int64_t lParam)>;
    enum Device { kSpeaker = 0, kMicrophone = 1 };

    virtual ~RtcEngine() = default;  // Release
    RtcEngine(const RtcEngine&) = delete;
    RtcEngine& operator=(const RtcEngine&) = delete;

    // Starts the engine with its files in a private folder below dataFolder (removed on Release).
    virtual int Start(const std::string& dataFolder) = 0;
    // Ends calls and registration and shuts down asynchronously; kind 1 is posted when done.
    virtual int PrepareShutdown() = 0;
    // Shuts down at once (when still running) and removes the engine's files.
    virtual void Release() = 0;

    // 0: the profile is created and being registered; 1: a profile is enabled already; < 0 refused.
    // The profile is built from the user URI, the proxy and the build's profile settings.
    int Register(const std::string& userUri, const std::string& address, const std::string& transport);
    // Disables and drops the current profile.
    virtual int Unregister() = 0;
    // Session type 1 (phone call) to "+digits" or a dotted IPv4 address; mediaPort 0 = any.
    virtual int Call(int type, const std::string& number, int mediaPort) = 0;
    virtual int HangUp() = 0;
    // 0-9, 10 star, 11 pound, 16 flash; in a call it is sent, otherwise it is only heard.
    virtual int SendDigit(int code) = 0;
    // The computer's own IPv4 addresses.
    static std::vector<std::string> GetAddresses();
    // Preferred device by its name; an empty name or "0" is the system's default device.
    virtual int SetDevice(int device, const std::string& name) = 0;
    virtual int SetVolume(int device, int volume) = 0;  // 0 to 65535
    virtual int GetVolume(int device) const = 0;
    virtual int Mute(int device, bool muted) = 0;
    virtual int SetEchoCancel(bool on) = 0;
    virtual int GetEchoCancel() const = 0;  // 1 on, 0 off, < 0 unsupported
    virtual int SetClientName(const std::string& name) = 0;

    // The sound devices that can play (speaker) or record (microphone), in the engine's order:
    // device number n is entry n. `driver` is the sound system ("ALSA", "PulseAudio").
    struct SoundDevice {
        std::string id;
        std::string name;
        std::string driver;
    };
    virtual std::vector<SoundDevice> Devices(int device) const = 0;
    std::vector<std::string> DeviceNames(int device) const;

    // The level meter's capture on input device number `number`: 16-bit mono at 11025 samples per
    // second in blocks of 1024, on a thread of the engine's. < 0: no such device, or it cannot
    // record. A running capture is stopped first.
    virtual int StartLevelCapture(int number) = 0;
    virtual void StopLevelCapture() = 0;
    // The largest sample magnitude (0 to 32767) of the last whole block; 0 when not capturing or
    // when blocks stopped coming.
    virtual int LevelCapturePeak() const = 0;
    // Plays `wave` (a RIFF WAVE file, PCM 8 or 16 bits) in a loop on output device number
    // `number` until StopTestSound. < 0: no such device, or the sound cannot be played there. A
    // running test sound is stopped first.
    virtual int StartTestSound(int number, const std::string& wave) = 0;
    virtual void StopTestSound() = 0;
    // The last profile built by Register (what the engine was configured from).
    virtual const std::string& LastProfile() const = 0;
    // Runs the engine now instead of at the next tick (after commands, so requests go out at once).
    virtual void Iterate() = 0;
    virtual bool Running() const = 0;

protected:
    RtcEngine() = default;
    // Register's work once the profile is built: xml is its text (nothing when it could not be
    // built), contents what was read back from it.
    virtual int RegisterProfile(const std::optional<std::string>& xml,
                                const std::optional<ProfileContents>& contents) = 0;
};
