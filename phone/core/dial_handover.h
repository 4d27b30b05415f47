#pragma once
// Handing a number to the running phone: the sender writes it to Call List\FA and sends the
// dial hand-over message to the window of class "ZephlinClass"; the phone reads it back.
#include <optional>
#include <string>

#include "core/start_parameters.h"

inline constexpr const char* kMainWindowClass = "ZephlinClass";

// A second start: when a phone runs, hands it startNumber (only where the Call List key exists),
// brings it to the front and answers true; the caller then ends. False when no phone runs.
bool HandOverToRunningPhone(const StartParameters& parameters);

// The number in Call List\FA; nothing when the key or the value is missing or it holds 100
// characters or more.
std::optional<std::string> ReadHandOverNumber();
