#pragma once
// What the phone book's smaller windows ask of the phone book window.
#include <functional>
#include <string>

struct PhoneBookActions {
    // The dial request: hand the number to the softphone, or start it.
    std::function<void(const std::string& number)> dial;
    // Runs the speed dial manager modally.
    std::function<void()> openSpeedDialManager;
};
