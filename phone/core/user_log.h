#pragma once
// The daily call log: "Logs/" + account + "_%y_%m_%d.txt" below the current directory, one line
// per event: "%H:%M:%S," + event text (at most 255 characters) + CR LF. Failures lose the line.
#include <ctime>
#include <string>
#include <string_view>

// Appends one line; the event text is formatted printf-style ("RNG,%s", dialedNumber).
void WriteUserLog(std::string_view account, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same with the text already formatted and the local time given.
void WriteUserLogText(std::string_view account, std::string_view text, std::time_t when);
