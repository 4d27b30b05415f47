#pragma once
// The remembered-PIN form of earlier installations: "0x" and two hexadecimal digits per character,
// each byte combined by exclusive-or with the machine key (the root volume serial in decimal).
#include <optional>
#include <string>
#include <string_view>

// The PIN, or nothing when the text is not in that form.
std::optional<std::string> DecodeLegacyPin(std::string_view stored, std::string_view machineKey);
