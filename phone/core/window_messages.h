#pragma once
// The one list of the messages the main window receives: from its own controls, from the pages and
// wizards, from worker threads, from the SIP engine and from other programs (through
// platform::ipc). Numbers are fixed: other programs send them. wParam/lParam are described beside
// each; "page" or "sheet" parameters are pointers valid only within this process.
#include <cstdint>

// Window-system messages the message table dispatches as well.
inline constexpr uint32_t WM_COPYDATA = 0x004A;   // wParam: sender's window; block: kind + data (access interface)
inline constexpr uint32_t WM_COMMAND = 0x0111;    // wParam: low word command/control id, high word notification code
inline constexpr uint32_t WM_USER = 0x0400;
// platform::ipc::kWmActivateRequest (0x7F01): restore the window and bring it to the front; no
// parameters (a second start of the phone sends it).

// Notification codes carried in the high word of WM_COMMAND's wParam.
inline constexpr uint16_t BN_CLICKED = 0;            // skinned key clicked (released over the key)
inline constexpr uint16_t BN_DOUBLECLICKED = 5;      // second press of a double click (instead of a press)
inline constexpr uint16_t BN_SKIN_PRESSED = 0x402;   // skinned key went down
inline constexpr uint16_t BN_SKIN_RELEASED = 0x403;  // skinned key went up (also outside the key)

// wParam: unused; lParam: the configuration wizard's sheet offering country, international prefix,
// national prefix and country code.
inline constexpr uint32_t WM_PHONE_COUNTRY_CHOSEN = WM_USER + 3;       // 0x403
// wParam: 1 microphone, 2 speaker (others only rewrite and re-apply); lParam: device number,
// 0 = automatic, n = the n-th device.
inline constexpr uint32_t WM_PHONE_AUDIO_DEVICE = WM_USER + 4;         // 0x404
// Sent by the level meter to the microphone page; no parameters.
inline constexpr uint32_t WM_MIC_TOO_LOUD = WM_USER + 7;               // 0x407
// wParam: 1 call automatically, 0 only show the number; lParam: 0. The number is in Call List\FA.
inline constexpr uint32_t WM_PHONE_DIAL_HANDOVER = WM_USER + 9;        // 0x409
// wParam: unused; lParam: the dialing-rules page offering country and the three codes.
inline constexpr uint32_t WM_PHONE_DIALING_RULES = WM_USER + 10;       // 0x40A
// wParam: speed-dial key index 0..11 (0-9 digits, 10 star, 11 hash); lParam: 0.
inline constexpr uint32_t WM_PHONE_SPEED_DIAL_CHANGED = WM_USER + 11;  // 0x40B
// wParam: log-on reason, 0 none (start, log-off, failed proxy authentication), 1 account or PIN
// refused, 2 service not found (any other non-zero counts as 2); lParam: 0.
inline constexpr uint32_t WM_SERVICE_STATUS = WM_USER + 12;            // 0x40C
// wParam: 0 open the call-list picker, 1 cancel it, 2 take its selected row; lParam: 0.
inline constexpr uint32_t WM_PHONE_CALL_LIST_PICKER = WM_USER + 14;    // 0x40E
// wParam: unused; lParam: the preferences page offering its eight choices.
inline constexpr uint32_t WM_PHONE_PREFERENCES = WM_USER + 15;         // 0x40F
// wParam: moment, 1 poll, 2 before a call, 3 after a call; lParam: 0. Answers 1 when one was shown.
inline constexpr uint32_t WM_SHOW_POPUP = WM_USER + 16;                // 0x410
// Sent by the pop-up window as it closes; no parameters.
inline constexpr uint32_t WM_POPUP_CLOSED = WM_USER + 17;              // 0x411
// Opens the options sheet as the menu command "Options..." does; no parameters.
inline constexpr uint32_t WM_PHONE_OPEN_OPTIONS = WM_USER + 18;        // 0x412
// wParam: event kind, 1 engine clean-up done (destroy the window), 2 registration state, 3 session
// state, 4 media, 5 intensity, 6 other client event (lParam: its type); lParam: see kind.
inline constexpr uint32_t WM_RTC_EVENT = WM_USER + 100;                // 0x464
// Posted by the SIP engine's loader when its module has loaded, or failed to; no parameters.
inline constexpr uint32_t WM_RTC_ENGINE_LOADED = WM_USER + 101;        // 0x465

// Window timers of the main window (SetTimer identifiers).
inline constexpr int kTimerRegistrationRetry = 1;  // 10000 ms or 10 ms: register again
inline constexpr int kTimerUnattended = 3;         // next unattended step
inline constexpr int kTimerKeyHeld = 5;            // 3000 ms: speed dial of the held key
inline constexpr int kTimerStatusLampBlink = 6;    // the lamp's own blink timer
inline constexpr int kTimerAutoCall = 7;           // 3000 ms (1500 from the access interface): place the call
inline constexpr int kTimerProxyTable = 8;         // 100 ms: start registration once proxies exist
inline constexpr int kTimerCallClock = 11;         // just after each second of the call: its duration
inline constexpr int kTimerPopupPoll = 12;         // 120000 or 7200000 ms: pop-up poll
inline constexpr int kTimerMinutesShown = 13;      // 10000 ms: the number again instead of the minutes

// Commands of the main window (WM_COMMAND, low word; high word 0 from menus and accelerators).
// The keys on the skin give their control identifiers (window/key_layout.h): 101 Exit, 102
// minimise, 103 call, 104 hang up, 122 account page, 136 context menu, 32771 web server, 57670
// help page.
inline constexpr uint16_t kCommandDeleteLast = 117;         // delete the number's last character
inline constexpr uint16_t kCommandAbout = 120;              // about box
inline constexpr uint16_t kCommandAccountPage = 122;
inline constexpr uint16_t kCommandContextMenu = 136;        // at the mouse position
inline constexpr uint16_t kCommandWebServer = 32771;        // partner banner, menu "Pelmora"
inline constexpr uint16_t kCommandCustomerService = 32772;
inline constexpr uint16_t kCommandCallListEmpty = 32777;    // the grayed "empty" item as loaded
// Redial 32778 and the call-list entries 32780-32789: core/call_list.h.
inline constexpr uint16_t kCommandAudioTuning = 32790;
inline constexpr uint16_t kCommandCopy = 32794;             // Ctrl+C
inline constexpr uint16_t kCommandPaste = 32795;            // Ctrl+V
inline constexpr uint16_t kCommandOptions = 32796;          // also WM_PHONE_OPEN_OPTIONS
inline constexpr uint16_t kCommandHomePage = 32797;
inline constexpr uint16_t kCommandLogOff = 32798;
inline constexpr uint16_t kCommandHelpPage = 57670;
inline constexpr uint16_t kCommandAddInFirst = 65000;       // add-in i is 65000 + i
inline constexpr uint16_t kCommandAddInLast = 65020;        // later add-ins are listed, not started
