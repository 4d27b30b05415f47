#pragma once
// The calling service's database: cards, rates by destination prefix, call records and pop-ups,
// in one SQLite file (WAL). Every change is one transaction, so a service killed at any moment
// keeps everything it has answered. One object may be shared by threads (one connection behind a
// mutex); several objects and processes may open the same file.
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

// Amounts in ten-thousandths of the currency unit (5.00 is 50000), so rates such as 0.0125 a
// minute stay exact.
using Money = int64_t;

struct Account {
    std::string number;
    std::string pin;
    Money balance = 0;
    std::string currency;  // "USD"
};

enum class CardCheck { Accepted, UnknownCard, WrongPin, Exhausted };

// A tariff for destinations starting with prefix (digits; "" is the default for all others).
struct Rate {
    std::string prefix;
    Money perMinute = 0;        // in the card's currency
    std::string localCurrency;  // empty when no local tariff is quoted
    Money localPerMinute = 0;
};

struct CallRecord {
    int64_t reference = 0;  // REF of the account session
    std::string account;
    std::string dialled;    // digits only, international form
    int64_t startTime = 0;  // seconds since 1970
    int32_t duration = 0;   // seconds
    Money rate = 0;         // per minute
    Money cost = 0;         // what was taken from the balance
    std::string currency;
    std::string localCurrency;
    Money localRate = 0;
    Money localCost = 0;
    bool reported = false;  // already handed to the phone once
};

// A pop-up page. name is what the phone opens: a full address, or a path on this server whose
// page (HTML) the server then serves itself.
struct Popup {
    std::string name;
    int day = 0, month = 0, year = 0;  // last valid day
    int control = 0;                   // 1 after a fetch, 2 before a call, 3 after a call, 0 any
    int freq = 0;                      // minutes between showings; 0 once; -1 always
    int cx = 300, cy = 300;
    std::string page;
};

class AccountDb {
public:
    // Opens (creating it with the demo data when new) the database at path. Nothing on failure,
    // with the reason in *error.
    static std::unique_ptr<AccountDb> Open(const std::string& path, std::string* error = nullptr);
    // The database file inside a state folder, the one every part of the service uses.
    static std::string PathIn(const std::string& stateDir);
    ~AccountDb();
    AccountDb(const AccountDb&) = delete;
    AccountDb& operator=(const AccountDb&) = delete;

    std::optional<Account> FindAccount(std::string_view number);
    // Accepted only for a known card, its PIN and a balance above zero.
    CardCheck CheckCard(std::string_view number, std::string_view pin);

    // The tariff of the longest prefix of the number's digits, the default "" when none matches.
    std::optional<Rate> RateFor(std::string_view dialledNumber);
    // Whole minutes the card's balance pays for a call to the number.
    std::optional<int64_t> MinutesAvailable(std::string_view account,
                                            std::string_view dialledNumber);

    // Charges a finished call: every started minute at the destination's rate, never below a
    // zero balance, and keeps a call record. A call of 0 seconds costs and records nothing.
    // False for an unknown card or a database error (nothing is changed then).
    bool RecordCall(std::string_view account, std::string_view dialledNumber, int64_t startUnixTime,
                    int32_t durationSeconds);
    // The record of the account's call that just ended: its newest record, when that is to
    // dialled (any '+' or other non-digit ignored) and not yet handed out; now marked as handed
    // out. Older records are never handed out.
    std::optional<CallRecord> TakeEndedCall(std::string_view account, std::string_view dialled);
    // Newest first; an empty account lists every card's calls.
    std::vector<CallRecord> RecentCalls(std::string_view account, int limit);

    // TakeEndedCall once the account has no call in progress, waiting up to timeout: the phone
    // asks for the record of a call the moment it ends, often just before the gateway (another
    // process) has charged it. Woken by writes to the database, not by polling.
    std::optional<CallRecord> AwaitEndedCall(std::string_view account, std::string_view dialled,
                                             std::chrono::milliseconds timeout);

    // A connected call of the account, from its answer until EndCall after its charge: a
    // balance asked for the moment a call ends waits for that charge (AwaitNoCallInProgress).
    // BeginCall answers the call's mark, 0 on a database error.
    int64_t BeginCall(std::string_view account);
    void EndCall(int64_t mark);
    // Marks left by a gateway that stopped without ending its calls.
    void ClearCallsInProgress();
    // Returns once the account has no call in progress (true), or at the time-out (false).
    bool AwaitNoCallInProgress(std::string_view account, std::chrono::milliseconds timeout);

    // Administration.
    bool PutAccount(const Account& account);  // adds or replaces
    bool DeleteAccount(std::string_view number);
    std::vector<Account> Accounts();
    bool PutRate(const Rate& rate);
    bool DeleteRate(std::string_view prefix);
    std::vector<Rate> Rates();
    bool PutPopup(const Popup& popup);
    bool DeletePopup(std::string_view name);
    // Pop-ups whose last day is not before the given day (year, month, day).
    std::vector<Popup> Popups(int year = 0, int month = 0, int day = 0);
    std::optional<std::string> PopupPage(std::string_view name);

private:
    AccountDb(sqlite3* db, std::string path);
    bool HasCallInProgress(std::string_view account);
    // Calls done() until it is true or the time-out passes, again after each write to the
    // database from any process (its write-ahead log changes); done()'s last answer.
    bool AwaitChange(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    sqlite3* db_;
    const std::string path_;
    std::mutex mutex_;  // guards the connection and the statements
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace service
