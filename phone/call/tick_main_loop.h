#pragma once
// A PulseAudio main loop (the events libpulse's context runs on) served only when its owner
// iterates it, on the owner's thread. libpulse's own loop reads its wake-up pipe at every
// iteration and writes it whenever the connection queues a message, for threads that never come
// here: five system calls a media tick. This one has no pipe.
#include <poll.h>

#include <memory>
#include <vector>

#include <pulse/mainloop-api.h>

class TickMainLoop {
public:
    TickMainLoop();
    ~TickMainLoop();
    TickMainLoop(const TickMainLoop&) = delete;
    TickMainLoop& operator=(const TickMainLoop&) = delete;

    pa_mainloop_api* api() { return &api_; }

    // Runs the deferred work, then the descriptors ready within timeoutMs (0: those ready now) and
    // the timers due, then the deferred work that queued: one poll. The number of descriptors
    // and timers served (a descriptor may have more to read: iterate again while not 0), -1 when
    // polling failed.
    int Iterate(int timeoutMs);

    struct Io;
    struct Timer;
    struct Defer;

private:
    void RunDeferred();
    int RunTimers();
    int MsToNextTimer() const;
    void Sweep();

    pa_mainloop_api api_{};
    std::vector<std::unique_ptr<Io>> ios_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Defer>> defers_;
    std::vector<pollfd> polled_;   // reused from one iteration to the next
    std::vector<Io*> pollers_;     // the event of each entry of polled_
    bool freed_ = false;           // an event was freed: swept after the iteration
};
