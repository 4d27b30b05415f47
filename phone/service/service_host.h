#pragma once
// What the service sessions need from the main window. Every callback may be called from a
// worker thread; the window runs the work on its own thread (none of them touches a widget from
// the caller's thread).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ServiceHost {
    // Queues a window message (WM_SERVICE_STATUS, WM_SHOW_POPUP, ...).
    std::function<void(uint32_t message, uint64_t wParam, int64_t lParam)> postMessage;
    // Runs f on the window thread, after the events already waiting.
    std::function<void(std::function<void()> f)> runOnWindowThread;
    // The SIP client's UDP network addresses ("host" or "host:port"), in the system's order;
    // nothing when no SIP client exists.
    std::function<std::optional<std::vector<std::string>>()> networkAddresses;
    // Opens an http:// or https:// address in the desktop's browser.
    std::function<void(const std::string& url)> openUrl;
    // Logs off as the Exit key does (unattended runs that cannot go on).
    std::function<void()> logOff;
    // state.searching changed: redraw the status line.
    std::function<void()> searchingChanged;
    // Proxy discovery obtained SIP proxies: set timer 8 (100 ms), which starts registration.
    std::function<void()> proxiesObtained;
    // The call-rate session has minutes to show: draw them and set timer 13 (10 000 ms).
    std::function<void()> minutesArrived;
    // The account session read a balance with AMOUNT: redraw the balance line.
    std::function<void()> balanceChanged;
    // An account or call-rate session has ended (what it logs is in the call log).
    std::function<void()> sessionEnded;
    // The balance fell below the server's trigger: open the account page, focus the window.
    std::function<void()> balanceBelowTrigger;
    // The client is going: answer every credentials prompt still waiting with "cancelled", so the
    // workers that wait for one can be joined.
    std::function<void()> cancelPrompts;
    // A line for the call log of the account (printf-formatted text already made).
    std::function<void(const std::string& account, const std::string& text)> writeCallLog;
};
