#pragma once
// Handing a number to the running phone: the sender writes it to Call List\FA and sends the
// dial hand-over message to the window of class "ZephlinClass"; the phone reads it back.
#include <optional>
#include <string>

#include "core/start_parameters.h"

inline constexpr const char* kMainWindowClass = "ZephlinClass";

enum class SecondStart {
    kNoPhone,       // no phone runs: this start goes on
    kHandedOver,    // the running phone has the number (if any) and came to the front
    kNotDelivered,  // a phone runs but the number could not be handed to it
};

// A second start: when a phone runs, hands it startNumber in Call List\FA (the key is created
// on a fresh installation) and brings it to the front; the caller then ends.
SecondStart HandOverToRunningPhone(const StartParameters& parameters);

// The number in Call List\FA; nothing when the key or the value is missing or it holds 100
// characters or more.
std::optional<std::string> ReadHandOverNumber();
