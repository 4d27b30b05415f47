/*
 * Decides the unattended run's next move and keeps no state: the caller owns the step and timer 3,
 * reports each event, and carries out the returned action and timer change.
 */
#include "call/unattended_run.h"

UnattendedNext UnattendedOnRegistered(int32_t& step)
{
    // Registered again later (after a proxy failed during the call): the run goes on as it was.
    if (step != kStepLoggingOn) return {};
    step = kStepRegistered;
    return {UnattendedAction::None, kUnattendedCallDelayMs};
}

UnattendedNext UnattendedOnRinging(int32_t& step, const UnattendedTimes& times)
{
    step = kStepRinging;
    return {UnattendedAction::None, times.ringTime};
}

UnattendedNext UnattendedOnConnected(int32_t& step, const UnattendedTimes& times)
{
    step = kStepConnected;
    return {UnattendedAction::None, times.talkTime};
}

UnattendedNext UnattendedOnTimer(int32_t step)
{
    switch (step) {
    // The step stays kStepRegistered until UnattendedAfterCallPlaced, so an expiry before that
    // asks for the call again.
    case kStepRegistered: return {UnattendedAction::PlaceCall, -1};
    case kStepDialled:
    case kStepRinging:
    case kStepConnected: return {UnattendedAction::LogOff, 0};
    default: return {UnattendedAction::None, 0};
    }
}

UnattendedNext UnattendedAfterCallPlaced(int32_t& step, const UnattendedTimes& times)
{
    step = kStepDialled;
    // With no limit the 0 stops the timer, which PlaceCall had left running.
    return {UnattendedAction::None, times.attemptTime != 0 ? times.attemptTime : 0};
}
