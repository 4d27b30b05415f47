#pragma once
// A value from a service answer as it goes into a call-log line: control characters (line breaks
// above all) are dropped, so an answer can never add lines of its own.
#include <string>

inline std::string LogField(const std::string& value)
{
    std::string out;
    for (unsigned char c : value)
        if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
    return out;
}
