/*
 * Keeps one QBasicTimer per identifier, all delivering to owner_; a stopped timer stays in the map
 * for the next SetTimer, which is why IsRunning and Identify also check isActive.
 */
#include "window/window_timers.h"

#include <QTimerEvent>

void WindowTimers::SetTimer(int id, int periodMs) {
    timers_[id].start(periodMs, Qt::PreciseTimer, owner_);
}

void WindowTimers::KillTimer(int id) {
    if (auto it = timers_.find(id); it != timers_.end()) it->second.stop();
}

bool WindowTimers::IsRunning(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.isActive();
}

std::optional<int> WindowTimers::Identify(const QTimerEvent* event) const {
    for (const auto& [id, timer] : timers_)
        if (timer.isActive() && timer.timerId() == event->timerId()) return id;
    return std::nullopt;
}
