// pelmora-service admin: fills and inspects the service database.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "account_db.h"
#include "command_line.h"
#include "commands.h"
#include "money.h"
#include "state_folder.h"

namespace {

using service::AccountDb;
using Words = std::vector<std::string>;

// 1,048,576 bytes; a page file of exactly this size is still accepted.
constexpr size_t kMaxPageBytes = 1 << 20;

void PrintUsage(FILE* to)
{
    std::fputs(
        "usage: pelmora-service admin [--state DIR] COMMAND\n"
        "  card list\n"
        "  card set NUMBER PIN BALANCE [CURRENCY]   add or replace a card (currency USD)\n"
        "  card balance NUMBER AMOUNT               set a card's balance\n"
        "  card remove NUMBER\n"
        "  rate list\n"
        "  rate set PREFIX RATE [LOCAL-CURRENCY LOCAL-RATE]   per minute; PREFIX \"default\"\n"
        "                                           for destinations no other prefix matches\n"
        "  rate remove PREFIX\n"
        "  popup list\n"
        "  popup set NAME LAST-DAY CONTROL FREQ WIDTH HEIGHT [PAGE-FILE]\n"
        "        LAST-DAY YYYY-MM-DD; CONTROL 0 any moment, 1 after log-on, 2 before a call,\n"
        "        3 after a call; FREQ minutes between showings, 0 once, -1 always; PAGE-FILE the\n"
        "        HTML served at /NAME (NAME may instead be a full http address)\n"
        "  popup remove NAME\n"
        "  calls [NUMBER] [--limit N]               newest first (default 20)\n"
        "The state folder defaults to ~/.local/state/pelmora-service.\n",
        to);
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "pelmora-service admin: %s\n", message.c_str());
    return 2;
}

// The length limits are inclusive. The characters go to the test as unsigned char, because the
// ctype functions are undefined for negative values other than EOF, which a plain char above 0x7F
// can be.
bool AllOf(const std::string& text, size_t low, size_t high, int (*test)(int))
{
    if (text.size() < low || text.size() > high) return false;
    for (unsigned char c : text)
        if (!test(c)) return false;
    return true;
}

bool IsCardNumber(const std::string& text)
{
    return AllOf(text, 1, 32, isdigit);
}
bool IsPin(const std::string& text)
{
    return AllOf(text, 1, 16, isalnum);
}
bool IsCurrency(const std::string& text)
{
    return AllOf(text, 3, 3, isupper);
}

// Pop-up names travel in "POPUP=[name,...]" and become a registry key name on the phone.
bool IsPopupName(const std::string& text)
{
    // PhoneProtocol::PopupPage turns away names over 255 characters too, so the page of a longer
    // one could not be served.
    if (text.empty() || text.size() > 255) return false;
    // The first two tests leave only visible ASCII: space, control characters, DEL and bytes from
    // 0x80 up are refused.
    for (unsigned char c : text)
        if (c <= ' ' || c > '~' || c == ',' || c == '[' || c == ']' || c == '\\') return false;
    return text != "Phone.asp";
}

// Accepts a real calendar day from 1970 to 2037 and returns it in tm form, with the year counted
// from 1900 and the month from 0.
std::optional<std::tm> ParseDay(const std::string& text)
{
    std::tm day{};
    int year = 0, month = 0, dayOfMonth = 0;
    char end = 0;
    // The extra %c catches trailing text: 2030-06-15 makes three conversions, 2030-06-15x makes
    // four and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &dayOfMonth, &end) != 3)
        return std::nullopt;
    day.tm_year = year - 1900;
    day.tm_mon = month - 1;
    day.tm_mday = dayOfMonth;
    day.tm_hour = 12;
    std::tm normal = day;
    // timegm carries days that do not exist into the next month: 2030-02-30 becomes 2 March, so
    // the day no longer matches and the date is refused. It works on a copy, which leaves the
    // typed values to compare with and to return.
    if (year < 1970 || year > 2037 || timegm(&normal) == -1 || normal.tm_mday != dayOfMonth ||
        normal.tm_mon != month - 1)
        return std::nullopt;
    return day;
}

std::string Amount(service::Money money, const std::string& currency)
{
    return service::FormatMoney(money) + (currency.empty() ? "" : " " + currency);
}

// w[0] is the command word itself, so the counts include it: card set NUMBER PIN BALANCE is five
// words, six with a currency. An unknown verb or a wrong count falls through to the usage text.
int Cards(AccountDb& db, const Words& w)
{
    const std::string verb = w.size() > 1 ? w[1] : "";
    if (verb == "list" && w.size() == 2) {
        // The PIN is shown as one star for each character, so the list reveals its length but not
        // its text.
        for (const auto& account : db.Accounts())
            std::printf("%-16s %-8s %s\n", account.number.c_str(),
                        std::string(account.pin.size(), '*').c_str(),
                        Amount(account.balance, account.currency).c_str());
        return 0;
    }
    if (verb == "set" && (w.size() == 5 || w.size() == 6)) {
        const auto balance = service::ParseMoney(w[4]);
        const std::string currency = w.size() == 6 ? w[5] : "USD";
        // Every check comes before PutAccount, so a mistyped argument leaves the stored card as it
        // was.
        if (!IsCardNumber(w[2])) return Fail("a card number is 1 to 32 digits");
        if (!IsPin(w[3])) return Fail("a PIN is 1 to 16 letters or digits");
        if (!balance || *balance < 0) return Fail("the balance must be an amount such as 5.00");
        if (!IsCurrency(currency)) return Fail("the currency must be a code such as USD");
        return db.PutAccount({w[2], w[3], *balance, currency}) ? 0 : Fail("cannot write the card");
    }
    if (verb == "balance" && w.size() == 4) {
        // The record is read first and written back with a new balance, because PutAccount takes a
        // whole account; the PIN and currency carry over.
        auto account = db.FindAccount(w[2]);
        const auto balance = service::ParseMoney(w[3]);
        if (!account) return Fail("no card " + w[2]);
        if (!balance || *balance < 0) return Fail("the balance must be an amount such as 5.00");
        account->balance = *balance;
        return db.PutAccount(*account) ? 0 : Fail("cannot write the card");
    }
    if (verb == "remove" && w.size() == 3)
        return db.DeleteAccount(w[2]) ? 0 : Fail("no card " + w[2]);
    PrintUsage(stderr);
    return 2;
}

int Rates(AccountDb& db, const Words& w)
{
    const std::string verb = w.size() > 1 ? w[1] : "";
    // The default rate is stored under an empty prefix; the word default stands for it on the
    // command line and in the list.
    auto prefixOf = [](const std::string& word) {
        return word == "default" ? std::string() : word;
    };
    if (verb == "list" && w.size() == 2) {
        for (const auto& rate : db.Rates()) {
            std::printf("%-10s %s", rate.prefix.empty() ? "default" : rate.prefix.c_str(),
                        service::FormatMoney(rate.perMinute).c_str());
            if (!rate.localCurrency.empty())
                std::printf("  (%s)", Amount(rate.localPerMinute, rate.localCurrency).c_str());
            std::printf("\n");
        }
        return 0;
    }
    // The local currency and its rate come together or not at all, so five words fall through to
    // the usage text.
    if (verb == "set" && (w.size() == 4 || w.size() == 6)) {
        service::Rate rate;
        rate.prefix = prefixOf(w[2]);
        // The empty default prefix has to skip the digit check, which demands at least one digit.
        if (!rate.prefix.empty() && !IsCardNumber(rate.prefix))
            return Fail("a prefix is digits, or \"default\"");
        const auto perMinute = service::ParseMoney(w[3]);
        if (!perMinute || *perMinute < 0) return Fail("the rate must be an amount such as 0.02");
        rate.perMinute = *perMinute;
        if (w.size() == 6) {
            const auto local = service::ParseMoney(w[5]);
            if (!IsCurrency(w[4])) return Fail("the local currency must be a code such as GBP");
            if (!local || *local < 0) return Fail("the local rate must be an amount such as 0.016");
            rate.localCurrency = w[4];
            rate.localPerMinute = *local;
        }
        return db.PutRate(rate) ? 0 : Fail("cannot write the rate");
    }
    if (verb == "remove" && w.size() == 3)
        return db.DeleteRate(prefixOf(w[2])) ? 0 : Fail("no rate for " + w[2]);
    PrintUsage(stderr);
    return 2;
}

int Popups(AccountDb& db, const Words& w)
{
    const std::string verb = w.size() > 1 ? w[1] : "";
    if (verb == "list" && w.size() == 2) {
        for (const auto& popup : db.Popups())
            std::printf("%-24s until %04d-%02d-%02d  control %d  freq %d  %dx%d%s\n",
                        popup.name.c_str(), popup.year, popup.month, popup.day, popup.control,
                        popup.freq, popup.cx, popup.cy, popup.page.empty() ? "" : "  (page)");
        return 0;
    }
    if (verb == "set" && (w.size() == 8 || w.size() == 9)) {
        service::Popup popup;
        popup.name = w[2];
        if (!IsPopupName(popup.name))
            return Fail("a pop-up name is printable, without , [ ] or \\");
        const auto day = ParseDay(w[3]);
        if (!day) return Fail("the last day must be a date YYYY-MM-DD from 1970 to 2037");
        // tm counts years from 1900 and months from 0, while the record holds calendar values: 130
        // and 5 are stored as 2030 and 6.
        popup.year = day->tm_year + 1900;
        popup.month = day->tm_mon + 1;
        popup.day = day->tm_mday;
        const auto control = service::ParseInteger(w[4], 0, 3);
        // -1 arrives here as a word because CommandLine treats only arguments of three or more
        // characters starting with two dashes as options.
        const auto freq = service::ParseInteger(w[5], -1, 1000000);
        const auto cx = service::ParseInteger(w[6], 50, 4000);
        const auto cy = service::ParseInteger(w[7], 50, 4000);
        if (!control) return Fail("the control must be 0 to 3");
        if (!freq) return Fail("the frequency must be -1 or more minutes");
        if (!cx || !cy) return Fail("width and height must be 50 to 4000 pixels");
        // The ranges checked above fit in an int, so these casts lose nothing.
        popup.control = static_cast<int>(*control);
        popup.freq = static_cast<int>(*freq);
        popup.cx = static_cast<int>(*cx);
        popup.cy = static_cast<int>(*cy);
        if (w.size() == 9) {
            std::ifstream file(w[8], std::ios::binary);
            if (!file) return Fail("cannot read " + w[8]);
            // Stream buffer iterators copy the bytes unchanged, white space included; the size is
            // checked once the whole file is in memory.
            popup.page.assign(std::istreambuf_iterator<char>(file), {});
            if (popup.page.size() > kMaxPageBytes) return Fail(w[8] + " is larger than 1 MB");
        }
        return db.PutPopup(popup) ? 0 : Fail("cannot write the pop-up");
    }
    if (verb == "remove" && w.size() == 3)
        return db.DeletePopup(w[2]) ? 0 : Fail("no pop-up " + w[2]);
    PrintUsage(stderr);
    return 2;
}

// Prints one line for each call in the order RecentCalls returns them. Without a card number an
// empty one is passed on.
int Calls(AccountDb& db, const Words& w, int limit)
{
    if (w.size() > 2) {
        PrintUsage(stderr);
        return 2;
    }
    for (const auto& call : db.RecentCalls(w.size() == 2 ? w[1] : "", limit)) {
        const time_t start = static_cast<time_t>(call.startTime);
        // Start times are held as Unix seconds and shown in the machine's local time zone.
        std::tm local{};
        localtime_r(&start, &local);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
        std::printf("%6lld  %s  %-16s +%-16s %5ds  %s%s\n", static_cast<long long>(call.reference),
                    date, call.account.c_str(), call.dialled.c_str(), call.duration,
                    Amount(call.cost, call.currency).c_str(),
                    call.reported ? "" : "  (not yet reported)");
    }
    return 0;
}

}  // namespace

// Help, options, the presence of a command word and the limit are settled before the state folder
// is made and the database opened, so mistakes in those leave nothing on disk. Which command it is
// gets matched last, after the opening.
int RunAdminCommand(int argc, char** argv)
{
    if (service::WantsHelp(argc, argv)) {
        PrintUsage(stdout);
        return 0;
    }
    const service::CommandLine args(argc, argv, {"state", "limit"});
    if (!args.ok()) return Fail(args.error());
    const Words& words = args.words();
    if (words.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    // Checked for every command, so card list --limit 0 fails too, although only calls uses the
    // number.
    const auto limit = service::ParseInteger(args.Last("limit").value_or("20"), 1, 100000);
    if (!limit) return Fail("--limit must be a positive number");

    const std::string stateDir = args.Last("state").value_or(service::DefaultStateFolder());
    std::string error;
    if (!service::EnsureStateFolder(stateDir, &error)) return Fail(error);
    auto db = AccountDb::Open(AccountDb::PathIn(stateDir), &error);
    if (!db) return Fail(error);

    if (words[0] == "card") return Cards(*db, words);
    if (words[0] == "rate") return Rates(*db, words);
    if (words[0] == "popup") return Popups(*db, words);
    if (words[0] == "calls") return Calls(*db, words, static_cast<int>(*limit));
    PrintUsage(stderr);
    return 2;
}
