#pragma once
// Talking to the softphone: its window is found by class over the window-message channel; a
// number is handed over in Call List\FA; when it is not running it is started from
// Configuration\Path with an argument vector. The phone reads what a message announces from the
// settings database, so a message waits until the settings it announces are written there
// (another program holding the database locked delays the write, never the window).
#include <chrono>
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
// A number waiting for a locked settings database is handed over at most this long after the
// request; later the user would not expect the call any more, and is told it was not handed over.
inline constexpr std::chrono::seconds kHandOverWait{10};

platform::ipc::WindowHandle FindPhone();
// Sets Call List\FA (the key is created when missing). In this process at once; in the database
// possibly later (see DeferWritesWhenLocked).
bool WriteHandoverNumber(std::string_view number);
// Restores the phone window when minimised and brings it to the front.
void BringToFront(platform::ipc::WindowHandle phone);
// Sends the phone a message once the settings changes made so far are in the database: at once
// when they are, else from the settings writer as soon as they are written.
void SendWhenWritten(platform::ipc::WindowHandle phone, uint32_t message, uint64_t wParam);

// "-N" + the number without blanks, tabs, CR, LF and FF, then "-A"; empty when the command line
// would not fit the phone's buffer (a cut number would dial somebody else).
std::vector<std::string> StartArguments(std::string_view number);
// Starts the program named by Configuration\Path; false when there is none or it cannot start.
bool StartPhone(std::string_view number);

enum class Dial {
    HandedOver,     // the running phone has the number
    Waiting,        // the number waits for the settings database; see SettleHandOvers
    NotHandedOver,  // the running phone did not get it
    Started,        // the phone was not running and was started with the number
    NoPhone,        // not running and could not be started (reported to nobody, as before)
};
// The dial procedure: hand the number to the running phone, or start the phone with it.
Dial DialNumber(std::string_view number);
// Gives up every waiting hand-over older than kHandOverWait and answers the numbers whose
// hand-over failed since the last call, each once. Window thread.
std::vector<std::string> SettleHandOvers();
// For the end of the program: waits until every waiting hand-over is delivered or has outlived
// kHandOverWait, then answers as SettleHandOvers.
std::vector<std::string> AwaitHandOvers();

}  // namespace phone_link
