#pragma once
// The last ten numbers called, newest first, with their call times; section Call List (Nu0-Nu9,
// Tu0-Tu9) between runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct CallList {
    static constexpr int kSize = 10;
    std::array<std::string, kSize> numbers;  // as typed in the display, blanks included
    std::array<std::string, kSize> times;    // "%H:%M:%S"; "00:00:00" until a connected call ended
    int32_t count = 0;
};

inline constexpr uint32_t kCommandRedial = 32778;
inline constexpr uint32_t kCommandCallListFirst = 32780;  // to 32789, one per entry

void LoadCallList(CallList& list);        // stops after the first empty number
void SaveCallList(const CallList& list);  // all twenty entries, empty ones included
void ClearCallList(CallList& list);
void PushCallListEntry(CallList& list, const std::string& number);
void SetNewestCallTime(CallList& list, const std::string& text);

// The number that Redial or a call-list entry's command puts into the display; nothing for
// other commands.
std::optional<std::string> NumberForCallListCommand(const CallList& list, uint32_t command);
