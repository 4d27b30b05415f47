/*
 * Builds complete HTML documents as strings. Each page function puts together a body, escaping the
 * values it inserts, and hands it to Layout, which adds the head, the style and the heading.
 * Amounts go through FormatMoney, and times and durations through the small helpers here. Nothing
 * is read from the database: the caller supplies the account and its calls.
 */
#include "pages.h"

#include <ctime>

#include "money.h"

namespace service {

namespace {

// The title is escaped here, but the body goes in as finished markup, so a caller must escape any
// data it puts there.
std::string Layout(std::string_view title, std::string_view body)
{
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    page += EscapeHtml(title);
    page +=
        " - Pelmora</title><style>"
        "body{font-family:sans-serif;margin:2em auto;max-width:40em;color:#222}"
        "h1{font-size:1.4em;color:#1a4f8a}table{border-collapse:collapse;width:100%}"
        "th,td{text-align:left;padding:.3em .6em;border-bottom:1px solid #ddd}"
        "td.n{text-align:right}.balance{font-size:1.6em;font-weight:bold}"
        "</style></head><body>\n<h1>";
    page += EscapeHtml(title);
    page += "</h1>\n";
    page += body;
    page += "\n</body></html>\n";
    return page;
}

// Uses the server's local time zone, not the phone's, and stops at the minute.
std::string DateTimeText(int64_t unixTime)
{
    const time_t t = static_cast<time_t>(unixTime);
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Minutes are not split into hours: 125 seconds give 2:05 and 3700 give 61:40.
std::string DurationText(int32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// Goes through the source once, so an ampersand it adds is not escaped again: R&D becomes R&amp;D.
// Both quote characters are replaced too, so the result also fits inside a quoted attribute value.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string AccountPage(const Account& account, const std::vector<CallRecord>& calls)
{
    std::string body = "<p>Card " + EscapeHtml(account.number) + "</p>\n<p class=\"balance\">" +
                       EscapeHtml(FormatMoney(account.balance) + " " + account.currency) +
                       "</p>\n<h2>Recent calls</h2>\n";
    if (calls.empty()) {
        body += "<p>No calls yet.</p>";
    } else {
        body += "<table><tr><th>Date</th><th>Number</th><th>Duration</th><th>Cost</th></tr>\n";
        for (const CallRecord& call : calls) {
            body += "<tr><td>" + EscapeHtml(DateTimeText(call.startTime)) + "</td><td>+" +
                    EscapeHtml(call.dialled) + "</td><td class=\"n\">" +
                    EscapeHtml(DurationText(call.duration)) + "</td><td class=\"n\">" +
                    EscapeHtml(FormatMoney(call.cost) + " " + call.currency) + "</td></tr>\n";
        }
        body += "</table>";
    }
    return Layout("Your account", body);
}

// The version comes from the phone's request, so it is escaped like other data; an empty one
// leaves the line out.
std::string HelpPage(std::string_view version)
{
    std::string body =
        "<h2>Logging on</h2><p>Enter the account number and the PIN printed on your calling card. "
        "Tick \"Remember PIN\" to log on without typing it next time.</p>"
        "<h2>Calling</h2><p>Key the number in international form (country code first, for "
        "example 44 20 7946 0000) and press the green key. While the call is set up the display "
        "shows how many minutes your balance allows; the red key ends the call.</p>"
        "<h2>Balance</h2><p>After each call the phone shows your new balance. The account key "
        "opens your account page with your recent calls.</p>"
        "<h2>Speed dial</h2><p>Hold a keypad key to dial the number stored on it in the phone "
        "book.</p>";
    if (!version.empty()) body += "<p><small>Phone version " + EscapeHtml(version) + "</small></p>";
    return Layout("Help", body);
}

// Takes the whole account but prints only its number, balance and currency.
std::string CustomerServicePage(const Account& account)
{
    const std::string body = "<p>Card " + EscapeHtml(account.number) +
                             "</p><p>Our customer service answers every day from 8:00 to 22:00.</p>"
                             "<p>Please have your card number ready. We never ask for your PIN.</p>"
                             "<p>Your balance: " +
                             EscapeHtml(FormatMoney(account.balance) + " " + account.currency) +
                             "</p>";
    return Layout("Customer service", body);
}

// PhoneProtocol sends this one page whether the card is unknown, the PIN is wrong or the token is
// missing or unreadable, so the text does not tell which.
std::string RefusedPage()
{
    return Layout("Account not recognised",
                  "<p>The account number or PIN is not correct. Log on again in the phone and "
                  "open this page from there.</p>");
}

}  // namespace service
