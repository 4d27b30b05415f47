#pragma once
// What the gateway does with a call, chosen by the dialled number, and who is calling.
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

enum class Answer {
    AtOnce,             // 200 at once
    RingThenAnswer,     // 180, then 200 after delayMs
    RingForever,        // 180 and nothing more
    EarlyMediaThenAnswer,  // 183 with media, then 200 after delayMs
    Busy,               // 486
    NotFound,           // 404
};

struct Plan {
    Answer answer = Answer::AtOnce;
    int delayMs = 0;
};

// "+442079460000" and the like; any other number is answered at once.
Plan PlanFor(std::string_view dialled);

// The dialled number as the proxy hands it over: "+" and digits, nothing when it is not one.
std::optional<std::string> DialledNumber(std::string_view userPart);

struct Caller {
    std::string account;
    std::string pin;
};

// The phone's SIP user part is account + "_" + PIN + "_P"; nothing for any other form.
std::optional<Caller> ParseCaller(std::string_view userPart);

}  // namespace gateway
