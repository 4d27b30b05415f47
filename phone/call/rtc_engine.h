#pragma once
// The only user of the SIP engine (liblinphone): registration through a provisioning profile, one
// outgoing session at a time, DTMF, audio devices, volumes, mute and echo cancellation. Used on
// the window thread only; it drives the engine from a 20 ms timer there and reports what the
// engine does through the poster as WM_RTC_EVENT kinds (call/rtc_events.h). Results below 0 mean
// failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call/rtc_events.h"

class RtcEngine {
public:
    // Receives (kind, packed record); it posts them to the window, so they are handled later.
    using EventPoster = std::function<void(uint64_t kind, int64_t lParam)>;
    enum Device { kSpeaker = 0, kMicrophone = 1 };

    explicit RtcEngine(EventPoster post);
    ~RtcEngine();  // Release
    RtcEngine(const RtcEngine&) = delete;
    RtcEngine& operator=(const RtcEngine&) = delete;

    // Starts the engine with its files in a private folder below dataFolder (removed on Release).
    int Start(const std::string& dataFolder);
    // Ends calls and registration and shuts down asynchronously; kind 1 is posted when done.
    int PrepareShutdown();
    // Shuts down at once (when still running) and removes the engine's files.
    void Release();

    // 0: the profile is created and being registered; 1: a profile is enabled already; < 0 refused.
    int Register(const std::string& userUri, const std::string& address, const std::string& transport);
    // Disables and drops the current profile.
    int Unregister();
    // Session type 1 (phone call) to "+digits" or a dotted IPv4 address; mediaPort 0 = any.
    int Call(int type, const std::string& number, int mediaPort);
    int HangUp();
    // 0-9, 10 star, 11 pound, 16 flash; in a call it is sent, otherwise it is only heard.
    int SendDigit(int code);
    // The computer's own IPv4 addresses.
    static std::vector<std::string> GetAddresses();
    // Preferred device by its name; an empty name or "0" is the system's default device.
    int SetDevice(int device, const std::string& name);
    int SetVolume(int device, int volume);  // 0 to 65535
    int GetVolume(int device) const;
    int Mute(int device, bool muted);
    int SetEchoCancel(bool on);
    int GetEchoCancel() const;  // 1 on, 0 off, < 0 unsupported
    int SetClientName(const std::string& name);

    // The names of the sound devices that can play (speaker) or record (microphone).
    std::vector<std::string> DeviceNames(int device) const;
    // The last profile built by Register (what the engine was configured from).
    const std::string& LastProfile() const;
    // Runs the engine now instead of at the next tick (after commands, so requests go out at once).
    void Iterate();
    bool Running() const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;  // also the engine's listener
};
