/*
 * Decodes the hexadecimal, key-combined form of a stored PIN and gives up on the whole text at the
 * first thing that does not fit.
 */
#include "core/legacy_pin.h"

#include "hex_digit.h"

using platform::HexDigit;

std::optional<std::string> DecodeLegacyPin(std::string_view stored, std::string_view machineKey)
{
    if (stored.size() < 2 || stored[0] != '0' || (stored[1] != 'x' && stored[1] != 'X') || machineKey.empty())
        return std::nullopt;
    std::string_view hex = stored.substr(2);
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string pin;
    pin.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The key repeats when the PIN is longer. With key "12", "0x0006" gives 00 xor 31 and 06
        // xor 32 in hexadecimal, hence "14".
        char c = static_cast<char>((high << 4 | low) ^ static_cast<unsigned char>(machineKey[pin.size() % machineKey.size()]));
        if (c == '\0')
            return std::nullopt;
        pin += c;
    }
    return pin;
}
