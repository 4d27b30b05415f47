#pragma once
// The remembered-PIN form of earlier installations, written as they wrote it: "0x" and two
// upper-case hex digits per character, XOR the root volume serial in decimal.
#include <cstdio>
#include <string>

#include "protect/protect.h"

inline std::string LegacyPinForm(const std::string& pin)
{
    std::string key = std::to_string(platform::protect::RootVolumeSerial());
    std::string out = "0x";
    char pair[3];
    for (size_t i = 0; i < pin.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(pin[i] ^ key[i % key.size()]));
        out += pair;
    }
    return out;
}
