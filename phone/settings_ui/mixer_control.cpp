/*
 * Finds a card's gain control switch through alsa-lib, reads and writes it per channel, and
 * reports changes made elsewhere. Open prepares the mixer, records the usable channels and starts
 * the Watch thread, which sleeps in poll and lets alsa-lib handle events when the card signals.
 * Those events reach OnElementEvent, which posts a message to the callback window. lock_ keeps the
 * window thread and the watch from using the mixer at once, and a pipe lets Close wake the watch
 * before the mixer is freed.
 */
#include "settings_ui/mixer_control.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "window/window_message.h"

namespace {

// The card's automatic gain control and whether its switch is a capture switch. Only a switch
// named for it: a card's general capture switch would mute the microphone when unchecked.
snd_mixer_elem_t* FindGainSwitch(snd_mixer_t* mixer, bool* capture)
{
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
        const char* name = snd_mixer_selem_get_name(e);
        if (!snd_mixer_selem_is_active(e) || (!std::strstr(name, "Auto Gain Control") && !std::strstr(name, "AGC")))
            continue;
        if (snd_mixer_selem_has_capture_switch(e) || snd_mixer_selem_has_playback_switch(e)) {
            *capture = snd_mixer_selem_has_capture_switch(e);
            return e;
        }
    }
    return nullptr;
}

// When Watch handles events this runs on its thread with lock_ held. It therefore posts instead of
// calling the window, whose Read would need the same lock.
int OnElementEvent(snd_mixer_elem_t* e, unsigned int mask)
{
    if (mask & SND_CTL_EVENT_MASK_VALUE) {
        auto* window = static_cast<QObject*>(snd_mixer_elem_get_callback_private(e));
        if (window) PostWindowMessage(window, MM_MIXM_CONTROL_CHANGE, 0, CMixerControl::kControlId);
    }
    return 0;
}

}  // namespace

std::string CMixerControl::MixerOf(const std::string& driver, const std::string& deviceName)
{
    if (driver != "ALSA") return {};
    if (deviceName == "default") return "default";
    // snd_card_next starts from -1 and gives -1 again after the last card, which ends the loop. If
    // cards share a name, the first match is taken.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
        char* name = nullptr;
        if (snd_card_get_name(card, &name) != 0) continue;
        const bool same = deviceName == name;
        // snd_card_get_name allocates the string and leaves it to the caller to free.
        std::free(name);
        if (same) return "hw:" + std::to_string(card);
    }
    return {};
}

bool CMixerControl::Open(const std::string& mixer, QObject* callbackWindow)
{
    Close();
    if (mixer.empty()) return false;
    // The mixer is built in a local and moved to the members only after each check has passed, so
    // a failed Open leaves the control closed.
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return false;
    if (snd_mixer_attach(m, mixer.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return false;
    }
    bool capture = true;
    snd_mixer_elem_t* e = FindGainSwitch(m, &capture);
    if (!e) {
        snd_mixer_close(m);
        return false;
    }
    const bool joined = capture ? snd_mixer_selem_has_capture_switch_joined(e) : snd_mixer_selem_has_playback_switch_joined(e);
    std::vector<int> channels;
    for (int ch = SND_MIXER_SCHN_FRONT_LEFT; ch <= SND_MIXER_SCHN_LAST; ++ch) {
        const auto id = static_cast<snd_mixer_selem_channel_id_t>(ch);
        if (capture ? snd_mixer_selem_has_capture_channel(e, id) : snd_mixer_selem_has_playback_channel(e, id))
            channels.push_back(ch);
        // A joined switch needs one channel to stand for all: a joined stereo switch gives one
        // value, a separate one gives two.
        if (joined && !channels.empty()) break;
    }
    if (channels.empty()) {
        snd_mixer_close(m);
        return false;
    }
    // No lock is needed for these members, because Close has joined the old watch and the new one
    // starts only after they are set.
    mixer_ = m;
    element_ = e;
    capture_ = capture;
    channelIds_ = std::move(channels);
    channels_ = static_cast<int>(channelIds_.size());
    lineName_ = snd_mixer_selem_get_name(e);
    lineShortName_ = lineName_;
    destinationName_ = capture ? "Capture" : "Playback";
    callbackWindow_ = callbackWindow;
    snd_mixer_elem_set_callback_private(e, callbackWindow);
    snd_mixer_elem_set_callback(e, OnElementEvent);
    // Without the pipe Close could not wake the thread, so no watch is started; the control can
    // still be read and written.
    if (pipe2(stopPipe_, O_CLOEXEC) == 0) watch_ = std::thread([this] { Watch(); });
    return true;
}

void CMixerControl::Close()
{
    // The watch must end before its descriptors and the mixer are released. lock_ is not held
    // while joining, since the thread may be waiting for it and the join would never return.
    if (watch_.joinable()) {
        const char stop = 0;
        (void)!write(stopPipe_[1], &stop, 1);
        watch_.join();
    }
    for (int& fd : stopPipe_) {
        if (fd >= 0) close(fd);
        // Resetting to -1 lets Close run again, as it does at the start of Open and in the
        // destructor, without closing a descriptor twice.
        fd = -1;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (mixer_) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    element_ = nullptr;
    channelIds_.clear();
    channels_ = 0;
    callbackWindow_ = nullptr;
}

bool CMixerControl::Read(std::vector<int32_t>& values)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!element_) return false;
    values.assign(channelIds_.size(), 0);
    for (size_t i = 0; i < channelIds_.size(); ++i) {
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channelIds_[i]);
        int v = 0;
        const int err = capture_ ? snd_mixer_selem_get_capture_switch(element_, ch, &v)
                                 : snd_mixer_selem_get_playback_switch(element_, ch, &v);
        if (err < 0) return false;
        values[i] = v;
    }
    return true;
}

bool CMixerControl::Write(const std::vector<int32_t>& values)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The values must match the bound channels one for one, so a set read from a control with
    // another channel count is refused.
    if (!element_ || values.size() != channelIds_.size()) return false;
    for (size_t i = 0; i < channelIds_.size(); ++i) {
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(channelIds_[i]);
        const int err = capture_ ? snd_mixer_selem_set_capture_switch(element_, ch, values[i] != 0)
                                 : snd_mixer_selem_set_playback_switch(element_, ch, values[i] != 0);
        // A failure stops here, and channels already set keep their new value.
        if (err < 0) return false;
    }
    return true;
}

void CMixerControl::Watch()
{
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const int count = snd_mixer_poll_descriptors_count(mixer_);
        if (count <= 0) return;
        // Entry 0 is reserved for the stop pipe and the mixer's own descriptors follow from entry
        // 1.
        fds.resize(static_cast<size_t>(count) + 1);
        snd_mixer_poll_descriptors(mixer_, fds.data() + 1, static_cast<unsigned>(count));
    }
    fds[0] = {stopPipe_[0], POLLIN, 0};
    // Sleeps until the card's mixer changes or Close asks it to end.
    for (;;) {
        // The wait is done without lock_, so the window thread can read and write the switch while
        // the watch sleeps.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is checked before the lock is taken, so a stop request ends the thread
        // without touching the mixer again.
        if (fds[0].revents) return;
        std::lock_guard<std::mutex> hold(lock_);
        unsigned short revents = 0;
        snd_mixer_poll_descriptors_revents(mixer_, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), &revents);
        if (revents & (POLLERR | POLLNVAL | POLLHUP)) return;  // the card went away
        if (revents & POLLIN) snd_mixer_handle_events(mixer_);
    }
}
