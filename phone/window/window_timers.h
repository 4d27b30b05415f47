#pragma once
// Window timers by identifier: SetTimer (re)starts a repeating timer, KillTimer stops it, and the
// owner's timerEvent learns which identifier expired.
#include <map>
#include <optional>

#include <QBasicTimer>

class QObject;
class QTimerEvent;

class WindowTimers {
public:
    explicit WindowTimers(QObject* owner) : owner_(owner) {}

    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    bool IsRunning(int id) const;
    // The identifier of the timer that fired, or nothing when the event is not one of ours.
    std::optional<int> Identify(const QTimerEvent* event) const;

private:
    QObject* owner_;
    std::map<int, QBasicTimer> timers_;
};
