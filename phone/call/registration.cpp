/*
 * Turns a registration state number into lamp, text and flags, and steps round the proxy list
 * after a failure, keeping no state itself.
 */
#include "call/registration.h"

RegistrationReaction ReactToRegistration(int state)
{
    RegistrationReaction r;
    switch (state) {
    case 0:
        r.lamp = LampState{0, 0, 0};
        r.displayState = 9;
        r.loggedOff = true;
        break;
    case 1:
        r.lamp = LampState{1, 125, 75};
        r.displayState = 1;
        break;
    case 2:
        r.lamp = LampState{1, 0, 0};
        r.displayState = 0;
        r.registered = true;
        break;
    case 3:
    case 5:
        r.lamp = LampState{0, 0, 0};
        r.displayState = 9;
        r.failed = true;
        break;
    // Only the lamp changes; the status text stays.
    case 4:
        r.lamp = LampState{0, 0, 0};
        break;
    default:
        break;
    }
    return r;
}

ProxyRetry NextProxyAfterFailure(size_t proxyIndex, size_t registeredProxyIndex, size_t proxyCount)
{
    // With three proxies and 0 registered, failures at 0 and 1 wait 10 ms; a failure at 2 wraps to
    // 0 and waits 10 s.
    const size_t next = proxyCount == 0 ? 0 : (proxyIndex + 1) % proxyCount;
    return {next, next == registeredProxyIndex ? kRetryRoundMs : kRetryNextProxyMs};
}
