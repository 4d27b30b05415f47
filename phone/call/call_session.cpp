/*
 * Maps one session report to a fresh SessionReaction in a single switch. It keeps no state, so the
 * caller has to remember whether the call was connected and pass that in. A state without a case
 * returns the defaults.
 */
#include "call/call_session.h"

SessionReaction ReactToSession(int state, int sipStatus, bool wasConnected)
{
    SessionReaction r;
    switch (state) {
    case 0:
        r.displayState = kDisplayReady;
        r.logEvent = "RDY";
        break;
    case 1:
        r.incoming = true;
        break;
    case 3:
        if (sipStatus == 180 || sipStatus == 183) {
            r.displayState = kDisplayRinging;
            r.logEvent = "RNG";
            r.ringing = true;
        } else {
            r.displayState = kDisplayCallSetUp;
        }
        break;
    case 4:
        r.displayState = kDisplayConnected;
        r.logEvent = "STR";
        r.connected = true;
        break;
    case 5:
        r.ended = true;
        // The order of these tests decides the outcome: a SIP status outranks wasConnected. So 486
        // gives BSY and 503 gives ERR even after a connected call.
        if (sipStatus == 486) {
            r.displayState = kDisplayBusy;
            r.logEvent = "BSY";
        } else if (sipStatus != 0) {
            r.displayState = kDisplayRejected;
            r.logEvent = "ERR";
        } else if (wasConnected) {
            r.displayState = kDisplayEnded;
            r.logEvent = "END";
            r.normalEnd = true;
        } else {
            r.displayState = kDisplayEnded;
            r.logEvent = "CNL";
        }
        break;
    default:
        break;
    }
    return r;
}
