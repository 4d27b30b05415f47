#pragma once
// The twelve speed-dial entries the phone book keeps for the keypad keys, read from section
// AddIns\Speed Dial Manager: value "Nu" + key index (0-9 the digits, 10 star, 11 hash), the number
// optionally followed by ";" and a name.
#include <string>

inline constexpr int kSpeedDialKeys = 12;

struct SpeedDialEntry {
    std::string number;  // before the first ";"
    std::string name;    // after it; empty without ";"
    bool found = false;  // the number is not empty
};

SpeedDialEntry LookUpSpeedDial(int keyIndex);
// The tooltip of a keypad key: "Speed dial - " and the name (the number without a name); empty
// without an entry.
std::string SpeedDialTip(const SpeedDialEntry& entry);
