#pragma once
// What a registration report means for the phone: the lamp, the status text, the call log and
// the next proxy to try. The window applies it; the rotation rule lives here.
#include <cstddef>
#include <optional>

struct LampState {
    int row = 0;        // 0 off, 1 the connection row
    int phase0Ms = 0;   // blinking when not 0
    int phase1Ms = 0;
};

struct RegistrationReaction {
    std::optional<LampState> lamp;        // unchanged when empty
    std::optional<int> displayState;      // status text index; unchanged when empty
    bool registered = false;              // token, account session, unattended step or auto-dial, pop-ups, LGI
    bool loggedOff = false;               // LGO
    bool failed = false;                  // rejected or error: rotate, unattended log-off
};

RegistrationReaction ReactToRegistration(int state);

// The proxy to try after a failure and how long to wait: the next one after 10 ms, but 10 s once
// every proxy has been tried since the last success (the first proxy before any success).
struct ProxyRetry {
    size_t proxyIndex = 0;
    int delayMs = 0;
};
ProxyRetry NextProxyAfterFailure(size_t proxyIndex, size_t registeredProxyIndex, size_t proxyCount);

inline constexpr int kRetryNextProxyMs = 10;
inline constexpr int kRetryRoundMs = 10000;
