#pragma once
// What a session report means for the phone: the status text, the call log line, and whether the
// call ends here (and whether the account session asks for its record).
#include <optional>
#include <string>

struct SessionReaction {
    std::optional<int> displayState;  // status text index; unchanged when empty
    std::string logEvent;             // "RNG", "STR", "END", "CNL", "BSY", "ERR", "RDY" or empty
    bool ringing = false;             // the far end rings (180 or 183)
    bool connected = false;           // start the call clock
    bool incoming = false;
    bool ended = false;               // EndOfCall
    bool normalEnd = false;           // ended without a SIP status after being connected
};

// state and SIP status code (0 when none) of the report; whether the call had been connected (a
// connected call that ends is ended, not cancelled, whatever the status line showed meanwhile,
// for instance "Disconnected" when the registration failed during the call).
SessionReaction ReactToSession(int state, int sipStatus, bool wasConnected);

inline constexpr int kDisplayReady = 0;
inline constexpr int kDisplayConnecting = 1;
inline constexpr int kDisplayCallSetUp = 2;
inline constexpr int kDisplayRinging = 3;
inline constexpr int kDisplayConnected = 7;
inline constexpr int kDisplayDisconnected = 9;
inline constexpr int kDisplayEnded = 11;
inline constexpr int kDisplayRejected = 12;
inline constexpr int kDisplayBusy = 13;
