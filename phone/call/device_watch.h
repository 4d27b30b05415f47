#pragma once
// Tells when sound devices come or go while the phone runs (a headset plugged in, a sound
// server's device added or removed): the engine's media library does not notice by itself on
// Linux. It watches the sound server (PulseAudio, or PipeWire's PulseAudio service) for devices
// added and removed, and the ALSA device folder for cards. Bursts of changes come out as one call
// of `changed`, on the thread that made the watch (it needs an event loop there).
#include <atomic>
#include <functional>
#include <memory>

#include "core/thread_mailbox.h"

class QFileSystemWatcher;
class QObject;
struct pa_context;
struct pa_threaded_mainloop;

class SoundDeviceWatch {
public:
    explicit SoundDeviceWatch(std::function<void()> changed);
    ~SoundDeviceWatch();
    SoundDeviceWatch(const SoundDeviceWatch&) = delete;
    SoundDeviceWatch& operator=(const SoundDeviceWatch&) = delete;

    // From any thread: a change was seen; `changed` runs once for all seen before it runs.
    void Notice();

private:
    void WatchSoundServer();

    std::function<void()> changed_;
    std::unique_ptr<QObject> receiver_;  // lives on the owner's thread
    ThreadMailbox calls_;                // to the owner's thread, from the sound server's
    std::unique_ptr<QFileSystemWatcher> cards_;
    std::atomic<bool> pending_{false};
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};
