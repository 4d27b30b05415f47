#pragma once
// The user's 256-bit protection key: from the desktop keyring when its session bus answers,
// otherwise from the key file. Created on first use; loaded once per process and location.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::protect {

using Key = std::array<uint8_t, 32>;

std::optional<Key> UserKey();

// Fills `data` from the kernel's random source; false when it cannot.
bool RandomBytes(uint8_t* data, size_t size);

}  // namespace platform::protect
