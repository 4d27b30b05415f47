#pragma once
// Talking to the softphone: its window is found by class over the window-message channel; a
// number is handed over in Call List\FA; when it is not running it is started from
// Configuration\Path with an argument vector.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc.h"

namespace phone_link {

inline constexpr const char* kPhoneWindowClass = "ZephlinClass";
inline constexpr uint32_t kWmPhoneDialHandover = 0x409;      // wParam 1: call automatically
inline constexpr uint32_t kWmPhoneSpeedDialChanged = 0x40B;  // wParam: key index 0 to 11
// The phone's command line is built in a buffer of this many characters.
inline constexpr size_t kArgumentBufferChars = 100;

platform::ipc::WindowHandle FindPhone();
// Sets Call List\FA (the key is created when missing).
bool WriteHandoverNumber(std::string_view number);
// Restores the phone window when minimised and brings it to the front.
void BringToFront(platform::ipc::WindowHandle phone);

// "-N" + the number without blanks, tabs, CR, LF and FF, then "-A"; empty when the command line
// would not fit the phone's buffer (a cut number would dial somebody else).
std::vector<std::string> StartArguments(std::string_view number);
// Starts the program named by Configuration\Path; false when there is none or it cannot start.
bool StartPhone(std::string_view number);

// The dial procedure: hand the number to the running phone, or start the phone with it.
void DialNumber(std::string_view number);

}  // namespace phone_link
