/*
 * Serves libpulse's event API with one poll call per iteration. The callbacks set up in api_
 * create, change and mark events in three lists; Iterate runs deferred events, polls, dispatches
 * ready descriptors and due timers, runs deferred events again, then sweeps out the dead. Events
 * sit behind unique_ptr, so the pointers libpulse holds stay valid while the lists grow. Nothing
 * here locks, and a callback must not call Iterate, which would rebuild polled_ and sweep events
 * still in use.
 */
#include "call/tick_main_loop.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// libpulse frees an event from inside callbacks (its own among them): an event freed is marked
// dead, skipped from then on, and destroyed once the iteration is over, as in libpulse's loop.
struct TickMainLoop::Io {
    // The free callbacks receive only the event, so it carries its loop for them to set freed_.
    TickMainLoop* loop;
    int fd;
    pa_io_event_flags_t events;
    pa_io_event_cb_t callback;
    void* userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct TickMainLoop::Timer {
    TickMainLoop* loop;
    bool enabled;
    timeval when;  // wall-clock time: libpulse's times for a main loop not its own
    pa_time_event_cb_t callback;
    void* userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

struct TickMainLoop::Defer {
    TickMainLoop* loop;
    // Stays set after the callback has run: the event runs again each round until defer_enable
    // clears it or it is freed.
    bool enabled;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

namespace {

using Io = TickMainLoop::Io;
using Timer = TickMainLoop::Timer;
using Defer = TickMainLoop::Defer;

// The API's event types are opaque to its users: ours stand behind them.
template <typename Event>
Event* Ours(void* e)
{
    return static_cast<Event*>(e);
}

short PollEvents(pa_io_event_flags_t f)
{
    return static_cast<short>(((f & PA_IO_EVENT_INPUT) ? POLLIN : 0) | ((f & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0) |
                              ((f & PA_IO_EVENT_HANGUP) ? POLLHUP : 0) | ((f & PA_IO_EVENT_ERROR) ? POLLERR : 0));
}

pa_io_event_flags_t EventFlags(short revents)
{
    // poll reports hang-ups, errors and bad descriptors even when not asked to; POLLNVAL has no
    // flag of its own and is passed on as an error.
    return static_cast<pa_io_event_flags_t>(((revents & POLLIN) ? PA_IO_EVENT_INPUT : 0) |
                                            ((revents & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0) |
                                            ((revents & POLLHUP) ? PA_IO_EVENT_HANGUP : 0) |
                                            ((revents & (POLLERR | POLLNVAL)) ? PA_IO_EVENT_ERROR : 0));
}

bool Before(const timeval& a, const timeval& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
}

}  // namespace

TickMainLoop::TickMainLoop()
{
    // Lambdas used as C function pointers cannot capture, so they find the loop through this
    // pointer; the object must stay at its address.
    api_.userdata = this;
    api_.io_new = [](pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                     void* userdata) -> pa_io_event* {
        auto* loop = static_cast<TickMainLoop*>(a->userdata);
        loop->ios_.push_back(std::make_unique<Io>(Io{loop, fd, events, cb, userdata}));
        return reinterpret_cast<pa_io_event*>(loop->ios_.back().get());
    };
    api_.io_enable = [](pa_io_event* e, pa_io_event_flags_t events) { Ours<Io>(e)->events = events; };
    api_.io_free = [](pa_io_event* e) {
        // Only marked here, as Iterate may hold this pointer in pollers_ or be inside this event's
        // callback.
        Ours<Io>(e)->dead = true;
        Ours<Io>(e)->loop->freed_ = true;
    };
    api_.io_set_destroy = [](pa_io_event* e, pa_io_event_destroy_cb_t cb) { Ours<Io>(e)->destroy = cb; };
    api_.time_new = [](pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb, void* userdata) -> pa_time_event* {
        auto* loop = static_cast<TickMainLoop*>(a->userdata);
        loop->timers_.push_back(std::make_unique<Timer>(Timer{loop, tv != nullptr, tv ? *tv : timeval{}, cb, userdata}));
        return reinterpret_cast<pa_time_event*>(loop->timers_.back().get());
    };
    api_.time_restart = [](pa_time_event* e, const timeval* tv) {
        Ours<Timer>(e)->enabled = tv != nullptr;
        if (tv) Ours<Timer>(e)->when = *tv;
    };
    api_.time_free = [](pa_time_event* e) {
        Ours<Timer>(e)->dead = true;
        Ours<Timer>(e)->loop->freed_ = true;
    };
    api_.time_set_destroy = [](pa_time_event* e, pa_time_event_destroy_cb_t cb) { Ours<Timer>(e)->destroy = cb; };
    api_.defer_new = [](pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata) -> pa_defer_event* {
        auto* loop = static_cast<TickMainLoop*>(a->userdata);
        loop->defers_.push_back(std::make_unique<Defer>(Defer{loop, true, cb, userdata}));
        return reinterpret_cast<pa_defer_event*>(loop->defers_.back().get());
    };
    api_.defer_enable = [](pa_defer_event* e, int b) { Ours<Defer>(e)->enabled = b != 0; };
    api_.defer_free = [](pa_defer_event* e) {
        Ours<Defer>(e)->dead = true;
        Ours<Defer>(e)->loop->freed_ = true;
    };
    api_.defer_set_destroy = [](pa_defer_event* e, pa_defer_event_destroy_cb_t cb) { Ours<Defer>(e)->destroy = cb; };
    api_.quit = [](pa_mainloop_api*, int) {};  // nobody runs this loop to its end: its owner iterates it
}

TickMainLoop::~TickMainLoop()
{
    // Marking every remaining event lets Sweep call the destroy callbacks while api_ and the lists
    // still exist; with freed_ unset it would return at once.
    for (auto& e : ios_) e->dead = true;
    for (auto& e : timers_) e->dead = true;
    for (auto& e : defers_) e->dead = true;
    freed_ = true;
    Sweep();
}

int TickMainLoop::Iterate(int timeoutMs)
{
    RunDeferred();
    polled_.clear();
    pollers_.clear();
    for (auto& e : ios_) {
        // An event without flags must be left out, since poll would still report its hang-up or
        // error.
        if (e->dead || !e->events) continue;
        polled_.push_back({e->fd, PollEvents(e->events), 0});
        pollers_.push_back(e.get());
    }
    const bool deferred = std::any_of(defers_.begin(), defers_.end(), [](const auto& e) { return e->enabled && !e->dead; });
    // A negative wait has no limit, so any timer shortens it. With timeoutMs 20 and a timer due in
    // 5 ms the wait is 5; with a deferred event still enabled it is 0.
    int wait = deferred ? 0 : timeoutMs;
    if (const int timer = MsToNextTimer(); timer >= 0 && (wait < 0 || timer < wait)) wait = timer;
    const int ready = poll(polled_.data(), polled_.size(), wait);
    // An interrupted poll counts as nothing ready; timers and deferred work are still served.
    if (ready < 0 && errno != EINTR) return -1;
    int dispatched = 0;
    for (size_t i = 0; ready > 0 && i < polled_.size(); ++i) {
        Io* e = pollers_[i];
        // An earlier callback of this pass may have freed the event; its memory lasts until Sweep,
        // so dead can still be read.
        if (!polled_[i].revents || e->dead) continue;
        e->callback(&api_, reinterpret_cast<pa_io_event*>(e), e->fd, EventFlags(polled_[i].revents), e->userdata);
        ++dispatched;
    }
    dispatched += RunTimers();
    RunDeferred();
    Sweep();
    return dispatched;
}

void TickMainLoop::RunDeferred()
{
    // Deferred work may queue more (a reply that writes): a few rounds, then the next iteration.
    for (int round = 0; round < 4; ++round) {
        bool ran = false;
        for (size_t i = 0; i < defers_.size(); ++i) {
            // The callback may add events and so move the vector's storage, which is why the loop
            // goes by index and not by iterator.
            Defer* e = defers_[i].get();
            if (!e->enabled || e->dead) continue;
            e->callback(&api_, reinterpret_cast<pa_defer_event*>(e), e->userdata);
            ran = true;
        }
        if (!ran) return;
    }
}

int TickMainLoop::RunTimers()
{
    int fired = 0;
    timeval now;
    gettimeofday(&now, nullptr);
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer* e = timers_[i].get();
        if (!e->enabled || e->dead || Before(now, e->when)) continue;
        // Cleared before the call, or it would undo a restart made by the callback. The index then
        // moves on, so such a timer waits for a later iteration even if already due.
        e->enabled = false;  // a timer fires once; its callback restarts it when it wants another
        e->callback(&api_, reinterpret_cast<pa_time_event*>(e), &e->when, e->userdata);
        ++fired;
    }
    return fired;
}

int TickMainLoop::MsToNextTimer() const
{
    timeval now;
    bool any = false;
    long long soonest = LLONG_MAX;
    for (const auto& e : timers_) {
        if (!e->enabled || e->dead) continue;
        if (!any) gettimeofday(&now, nullptr);
        any = true;
        const long long us = (e->when.tv_sec - now.tv_sec) * 1000000LL + (e->when.tv_usec - now.tv_usec);
        soonest = std::min(soonest, us);
    }
    if (!any) return -1;
    // Rounded up so that poll does not wake too early: 1500 microseconds give 2 ms, where rounding
    // down would wake it with 500 still to go.
    return soonest <= 0 ? 0 : static_cast<int>(std::min<long long>((soonest + 999) / 1000, INT_MAX));
}

void TickMainLoop::Sweep()
{
    if (!freed_) return;
    // Cleared before sweeping, so that an event freed by a destroy callback sets it again and is
    // noticed at the end.
    freed_ = false;
    // Destroy callbacks may free other events: each list is swept until nothing dead is left.
    const auto sweep = [this](auto& list, auto destroyed) {
        for (size_t i = 0; i < list.size();) {
            if (!list[i]->dead) {
                ++i;
                continue;
            }
            // Taken out of the list before its callback runs, because the callback may change the
            // list. i stays, as the next event has moved into its place.
            auto e = std::move(list[i]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            destroyed(e.get());
        }
    };
    sweep(ios_, [this](Io* e) {
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_io_event*>(e), e->userdata);
    });
    sweep(timers_, [this](Timer* e) {
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_time_event*>(e), e->userdata);
    });
    sweep(defers_, [this](Defer* e) {
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_defer_event*>(e), e->userdata);
    });
    // A timer's destroy callback may have freed a descriptor event after that list was done.
    if (freed_) Sweep();
}
