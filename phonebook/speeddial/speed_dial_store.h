#pragma once
// The twelve speed-dial entries the softphone dials when a keypad key is held: string values
// "Nu0" to "Nu11" of AddIns\Speed Dial Manager, each number + ";" + comment.
#include <optional>
#include <string>
#include <string_view>

namespace speed_dial {

inline constexpr int kEntryCount = 12;
// Entries are read into buffers of this many bytes; longer values count as missing.
inline constexpr size_t kReadBufferBytes = 1024;

struct Entry {
    std::string number;
    std::string comment;
};

// "0" to "9", "*" for 10, "#" for 11.
std::string KeyLabel(int index);
// A value with a non-empty number before its first ";".
bool IsUsed(std::string_view value);
// Number before the first ";", comment after it; without ";" all of it is the number.
Entry Split(std::string_view value);

std::optional<std::string> ReadEntry(int index);
// The first free index, -1 when all twelve are used (0 when the key does not exist).
int FirstFreeEntry();
// Writes number + ";" + comment and, when that worked, tells the phone; false when it could not
// be written.
bool SaveEntry(int index, std::string_view number, std::string_view comment);
// Clears Call List\FA and tells the running phone of the change once the entry is in the
// database (see phone_link::SendWhenWritten); false when none runs.
bool NotifyPhone(int index);

}  // namespace speed_dial
