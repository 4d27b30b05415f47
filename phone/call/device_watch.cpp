/*
 * Brings two sources of device changes together in Notice: a Qt watcher on the ALSA folder, and
 * PulseAudio events arriving on that library's own thread. Notice hands them to the owner's thread
 * through the mailbox. Either source can be absent and the other still works.
 */
#include "call/device_watch.h"

#include <filesystem>

#include <QFileSystemWatcher>
#include <QObject>

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace {

constexpr const char* kAlsaDeviceFolder = "/dev/snd";

void OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* watch)
{
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A device's volume or state changing is no news to the device lists.
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        static_cast<SoundDeviceWatch*>(watch)->Notice();
}

void OnContextState(pa_context* c, void*)
{
    // The server takes a subscription only from a ready context, so the earlier connection states
    // are passed over.
    if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
    pa_operation* op = pa_context_subscribe(
        c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE), nullptr,
        nullptr);
    if (op) pa_operation_unref(op);
}

}  // namespace

SoundDeviceWatch::SoundDeviceWatch(std::function<void()> changed)
    : changed_(std::move(changed)), receiver_(std::make_unique<QObject>()), calls_(receiver_.get())
{
    std::error_code ec;
    // With the error_code overload an unreadable path counts as no folder instead of throwing.
    if (std::filesystem::is_directory(kAlsaDeviceFolder, ec)) {
        cards_ = std::make_unique<QFileSystemWatcher>(QStringList{QString::fromUtf8(kAlsaDeviceFolder)});
        QObject::connect(cards_.get(), &QFileSystemWatcher::directoryChanged, receiver_.get(), [this] { Notice(); });
    }
    WatchSoundServer();
}

SoundDeviceWatch::~SoundDeviceWatch()
{
    if (loop_) {
        // Stopping waits for the loop's thread to end, so no callback runs while the context is
        // taken apart. The loop is freed last because the context uses its API.
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }
}

void SoundDeviceWatch::WatchSoundServer()
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vellicor device watch");
    if (!context_) return;
    pa_context_set_state_callback(context_, OnContextState, this);
    pa_context_set_subscribe_callback(context_, OnServerEvent, this);
    // No server started on our behalf: with none running there is nothing to watch.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    // Started last: the callbacks are in place before the loop's thread can deliver anything.
    pa_threaded_mainloop_start(loop_);
}

void SoundDeviceWatch::Notice()
{
    // Of three notices in a burst, the first finds false and posts; the other two find true and
    // return.
    if (pending_.exchange(true)) return;
    calls_.Post([this] {
        // Cleared before changed_ runs, so a change seen during that call posts another one
        // instead of being lost.
        pending_ = false;
        if (changed_) changed_();
    });
}
