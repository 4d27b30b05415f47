/*
 * Fetches the pop-ups on offer and hands them to the store. PopupsSession sends one blocking
 * request, ReadPopupAnswer takes the clock and then the entries out of its body, and a window
 * message follows if the settings show pop-ups. PopupAddress later turns a stored name into what
 * is opened.
 */
#include "service/popups_session.h"

#include <ctime>

#include "core/window_messages.h"
#include "service/scan_numbers.h"
#include "service/service_client.h"
#include "service/service_request.h"

namespace {

constexpr size_t kMaxNameLength = 255;

// The name is a settings key below Popups and part of an address: no key separators, no
// control characters or spaces.
bool IsUsableName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F || c == '\\') return false;
    return true;
}

}  // namespace

bool ReadPopupAnswer(const ServiceRequest& answer, PopupStore& store, long localNow)
{
    std::string control;
    if (answer.FindBracketed("POPUPCONTROL", 0, control) < 0) return false;
    int c[7];
    // Each separator stands between two numbers: "3/4/2024,10:20:30,2" gives c = {3, 4, 2024, 10,
    // 20, 30, 2}. The last one caps the entries read below; zero or less reads none.
    if (!ScanNumbers(control, "//,::,", c, 7)) return false;
    store.SetClock(LocalStandardTime(c[0], c[1], c[2], c[3], c[4], c[5]), static_cast<int32_t>(localNow));
    int position = 0;
    for (int i = 0; i < c[6]; ++i) {
        std::string value;
        const int found = answer.FindBracketed("POPUP=", position, value);
        if (found < 0) break;
        // Moves to the closing bracket, so the next search starts behind this entry. Without that
        // bracket value stays empty and position is just past the '[', which still moves on.
        position = found + static_cast<int>(value.size());
        const size_t comma = value.find(',');
        if (comma == std::string::npos) continue;
        const std::string name = value.substr(0, comma);
        int n[7];
        // A malformed entry is skipped but uses up one of the c[6] rounds.
        if (!IsUsableName(name) || !ScanNumbers(std::string_view(value).substr(comma + 1), "//,,,,", n, 7)) continue;
        store.Merge(PopupRecord{name, EndOfLocalDay(n[0], n[1], n[2]), 0, n[3], n[4], n[5], n[6]});
    }
    return true;
}

void PopupsSession(ServiceClient& client)
{
    ServiceState& state = client.state;
    const SessionSettings settings = client.Settings();
    const CurrentServer current = state.current.Get();
    ServiceRequest request;
    request.Send(RequestValues{"Popups", current.host,
                               "Phone.asp?task=GA&key=" + state.accountToken.Get() + "&ver=" + state.versionString,
                               current.secure, settings.proxy});
    if (!request.succeeded) return;
    ReadPopupAnswer(request, client.popups, static_cast<long>(std::time(nullptr)));
    if (settings.displayPopups && client.host().postMessage) client.host().postMessage(WM_SHOW_POPUP, 1, 0);
}

std::string PopupAddress(const std::string& name, const std::string& server)
{
    if (name.starts_with("http"))
        return name.starts_with("http://") || name.starts_with("https://") ? name : std::string();
    return "http://" + server + "/" + name;
}
