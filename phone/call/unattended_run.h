#pragma once
// The unattended run (option T): log on, call 5 s after registration, give up after the ring
// time or hang up after the talk time, log off. Timer 3 drives it; the step reached is kept in
// the start parameters, and an expiry repeats the action of the step it finds.
#include <cstdint>

enum class UnattendedAction { None, PlaceCall, LogOff };

struct UnattendedNext {
    UnattendedAction action = UnattendedAction::None;
    int timerMs = -1;  // set timer 3 to this period; 0 stops it; -1 leaves it
};

struct UnattendedTimes {
    int32_t ringTime = 5000;
    int32_t talkTime = 5000;
    int32_t attemptTime = 0;  // 0: no limit
};

enum UnattendedStep : int32_t {
    kStepLoggingOn = 0,
    kStepRegistered = 1,  // waiting 5 s, then the call
    kStepDialled = 2,     // waiting attemptTime (when set)
    kStepRinging = 3,     // waiting ringTime
    kStepConnected = 4,   // waiting talkTime
};

inline constexpr int kUnattendedCallDelayMs = 5000;

// Only the run's first registration starts it; a later one changes nothing.
UnattendedNext UnattendedOnRegistered(int32_t& step);
UnattendedNext UnattendedOnRinging(int32_t& step, const UnattendedTimes& times);
UnattendedNext UnattendedOnConnected(int32_t& step, const UnattendedTimes& times);
// Timer 3 expired. After PlaceCall the caller asks UnattendedAfterCallPlaced for the wait.
UnattendedNext UnattendedOnTimer(int32_t step);
UnattendedNext UnattendedAfterCallPlaced(int32_t& step, const UnattendedTimes& times);
