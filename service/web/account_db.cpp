/*
 * Keeps cards, tariffs, call charges and pop-ups in SQLite and lets one process wait for what
 * another writes. A typical method takes mutex_, runs a Query on the shared connection and returns
 * copies; RecordCall and TakeEndedCall, which read and then write, add a Transaction. For a call
 * the expected order is BeginCall at the answer, RecordCall for the charge, then EndCall;
 * AwaitEndedCall and AwaitNoCallInProgress look again until the mark is gone. mutex_ is not
 * recursive, so methods built on others, such as CheckCard, call them without holding it.
 */
#include "account_db.h"

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace service {

namespace {

// Schema and the demo data a new database starts with. Rates and balances are ten-thousandths.
constexpr const char* kSchema = R"sql(
CREATE TABLE accounts(
    number   TEXT PRIMARY KEY,
    pin      TEXT NOT NULL,
    balance  INTEGER NOT NULL,
    currency TEXT NOT NULL);
CREATE TABLE rates(
    prefix           TEXT PRIMARY KEY,
    per_minute       INTEGER NOT NULL,
    local_currency   TEXT NOT NULL DEFAULT '',
    local_per_minute INTEGER NOT NULL DEFAULT 0);
CREATE TABLE calls(
    reference      INTEGER PRIMARY KEY AUTOINCREMENT,
    account        TEXT NOT NULL,
    dialled        TEXT NOT NULL,
    start_time     INTEGER NOT NULL,
    duration       INTEGER NOT NULL,
    rate           INTEGER NOT NULL,
    cost           INTEGER NOT NULL,
    currency       TEXT NOT NULL,
    local_currency TEXT NOT NULL,
    local_rate     INTEGER NOT NULL,
    local_cost     INTEGER NOT NULL,
    reported       INTEGER NOT NULL DEFAULT 0);
CREATE INDEX calls_by_account ON calls(account, reported, reference);
CREATE TABLE popups(
    name     TEXT PRIMARY KEY,
    last_day INTEGER NOT NULL,
    control  INTEGER NOT NULL,
    freq     INTEGER NOT NULL,
    cx       INTEGER NOT NULL,
    cy       INTEGER NOT NULL,
    page     TEXT NOT NULL DEFAULT '');

INSERT INTO accounts VALUES('123456789012', '4321', 50000, 'USD');
INSERT INTO accounts VALUES('123456789013', '4321', 0, 'USD');
INSERT INTO rates VALUES('44', 200, 'GBP', 160);
INSERT INTO rates VALUES('1', 100, '', 0);
INSERT INTO rates VALUES('', 500, '', 0);
INSERT INTO popups VALUES('welcome.htm', 20371231, 1, 0, 320, 200,
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Welcome</title></head>' ||
    '<body style="font-family:sans-serif;text-align:center">' ||
    '<h2>Welcome to Pelmora</h2><p>Calls to the United Kingdom: 2 cents a minute.</p>' ||
    '</body></html>');
PRAGMA user_version = 1;
)sql";

// Must equal the user_version that kSchema sets at its end; Open refuses a file with a higher one.
constexpr int kSchemaVersion = 1;
constexpr std::chrono::milliseconds kLookAgainAfter{20};

// Gives the form in which tariffs and call records are matched: "+44 20-7" becomes "44207". Text
// without an ASCII digit gives an empty string.
std::string DigitsOf(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// A NULL column reads as an empty string. The length comes from SQLite, so text with a zero byte
// inside is kept whole.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// A prepared statement from the connection's cache, reset and unbound when it goes out of scope.
class Query {
public:
    // A statement that cannot be prepared leaves statement_ null and out of the cache: Bind then
    // does nothing, Step and Run answer false, and the next Query with that text tries again. Two
    // live Query objects must not share one text, as they would drive the same statement.
    Query(sqlite3* db, std::unordered_map<const char*, sqlite3_stmt*>& cache, const char* sql)
    {
        // Keyed by the text's address: every statement is a literal or a function-level static.
        auto found = cache.find(sql);
        if (found != cache.end()) {
            statement_ = found->second;
        } else if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                                      nullptr) == SQLITE_OK) {
            cache.emplace(sql, statement_);
        } else {
            statement_ = nullptr;
        }
    }
    ~Query()
    {
        // Without the reset, a SELECT left after its first row would hold its read snapshot open,
        // and later looks on this connection would miss newer commits. The bindings are cleared
        // separately because a reset keeps them.
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool ok() const { return statement_ != nullptr; }
    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // caller's buffer need not outlive the call.
    Query& Bind(int index, std::string_view text)
    {
        if (statement_)
            sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Query& Bind(int index, int64_t value)
    {
        if (statement_) sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // True while a row is available.
    bool Step() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
    // True when the statement ran to its end.
    bool Run() { return statement_ && sqlite3_step(statement_) == SQLITE_DONE; }
    // Valid only after Step has answered true, which also rules out a null statement_.
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const { return ColumnText(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock before the first read, so no other process can change what
    // was read before this one writes. The caller holds mutex_ throughout, as other threads'
    // statements on this connection would otherwise join the transaction.
    explicit Transaction(sqlite3* db) : db_(db), open_(Exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction()
    {
        if (open_) Exec(db_, "ROLLBACK");
    }
    bool ok() const { return open_; }
    bool Commit()
    {
        if (!open_) return false;
        // Cleared first so that the destructor does not roll back a second time. A COMMIT that
        // fails, for instance on a busy file, can leave the transaction open, hence the rollback
        // below.
        open_ = false;
        if (Exec(db_, "COMMIT")) return true;
        Exec(db_, "ROLLBACK");
        return false;
    }

private:
    sqlite3* db_;
    bool open_;
};

// ReadCall fetches these by position, so the two must change together.
const char* const kCallColumns =
    "reference, account, dialled, start_time, duration, rate, cost, currency, local_currency, "
    "local_rate, local_cost, reported";

CallRecord ReadCall(const Query& q)
{
    CallRecord r;
    r.reference = q.Int(0);
    r.account = q.Text(1);
    r.dialled = q.Text(2);
    r.startTime = q.Int(3);
    r.duration = static_cast<int32_t>(q.Int(4));
    r.rate = q.Int(5);
    r.cost = q.Int(6);
    r.currency = q.Text(7);
    r.localCurrency = q.Text(8);
    r.localRate = q.Int(9);
    r.localCost = q.Int(10);
    r.reported = q.Int(11) != 0;
    return r;
}

}  // namespace

std::string AccountDb::PathIn(const std::string& stateDir)
{
    return stateDir + "/service.db";
}

std::unique_ptr<AccountDb> AccountDb::Open(const std::string& path, std::string* error)
{
    // Cards and PINs: readable by the service's user only (SQLite gives its journal files the
    // database's mode).
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // NOMUTEX opens the connection without SQLite's own lock; mutex_ does that work once the
    // object exists.
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](const char* what) -> std::unique_ptr<AccountDb> {
        if (error) *error = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    };
    if (opened != SQLITE_OK) return fail("cannot open the database");
    sqlite3_busy_timeout(db, 5000);
    // WAL with full syncs: a kill (or a power cut) never loses or tears a committed charge.
    if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA synchronous=FULL"))
        return fail("cannot set up the database");

    // With the write lock held before the version is read, two processes opening a new file cannot
    // both create the tables: the second waits and then reads version 1.
    if (!Exec(db, "BEGIN IMMEDIATE")) return fail("cannot lock the database");
    int version = -1;
    sqlite3_exec(
        db, "PRAGMA user_version",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
            return 0;
        },
        &version, nullptr);
    // A new file has user_version 0. kSchema sets 1 inside this same transaction, so a process
    // killed halfway leaves a file that still reads 0 and is set up afresh next time.
    if (version == 0 && !Exec(db, kSchema)) {
        // Saved first, since the ROLLBACK would replace the connection's error message.
        const std::string reason = sqlite3_errmsg(db);
        Exec(db, "ROLLBACK");
        if (error) *error = "cannot create the database: " + reason;
        sqlite3_close(db);
        return nullptr;
    }
    // Added after the first schema; databases of either age get it here.
    if (!Exec(db, "CREATE TABLE IF NOT EXISTS calls_in_progress("
                  "mark INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL)")) {
        Exec(db, "ROLLBACK");
        return fail("cannot create the database");
    }
    if (!Exec(db, "COMMIT")) return fail("cannot create the database");
    if (version > kSchemaVersion) {
        if (error) *error = "the database was made by a newer service";
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<AccountDb>(new AccountDb(db, path));
}

AccountDb::AccountDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

AccountDb::~AccountDb()
{
    // sqlite3_close refuses a connection that still has prepared statements, so the cached ones go
    // first.
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

std::optional<Account> AccountDb::FindAccount(std::string_view number)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "SELECT number, pin, balance, currency FROM accounts WHERE number = ?1");
    if (!q.Bind(1, number).Step()) return std::nullopt;
    return Account{q.Text(0), q.Text(1), q.Int(2), q.Text(3)};
}

CardCheck AccountDb::CheckCard(std::string_view number, std::string_view pin)
{
    const auto account = FindAccount(number);
    if (!account) return CardCheck::UnknownCard;
    if (account->pin != pin) return CardCheck::WrongPin;
    if (account->balance <= 0) return CardCheck::Exhausted;
    return CardCheck::Accepted;
}

// With tariffs "44", "1" and "", the digits 44207 match "44" and "", and the longer one wins; 331
// matches only "". Nothing is returned when no prefix fits and "" has been deleted.
std::optional<Rate> AccountDb::RateFor(std::string_view dialledNumber)
{
    const std::string digits = DigitsOf(dialledNumber);
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "SELECT prefix, per_minute, local_currency, local_per_minute FROM rates "
            "WHERE prefix = substr(?1, 1, length(prefix)) ORDER BY length(prefix) DESC LIMIT 1");
    if (!q.Bind(1, digits).Step()) return std::nullopt;
    return Rate{q.Text(0), q.Int(1), q.Text(2), q.Int(3)};
}

// Rounds down: a balance of 50000 at 200 a minute gives 250, one of 150 gives 0. Nothing is
// returned for an unknown card or a number without a tariff. Balance and tariff are read under
// separate locks, so the answer is no reservation.
std::optional<int64_t> AccountDb::MinutesAvailable(std::string_view number,
                                                   std::string_view dialledNumber)
{
    const auto account = FindAccount(number);
    const auto rate = RateFor(dialledNumber);
    if (!account || !rate) return std::nullopt;
    if (account->balance <= 0) return 0;
    // A free destination is limited only by the longest call the phone can show.
    if (rate->perMinute <= 0) return 9999;
    return std::min<int64_t>(account->balance / rate->perMinute, 9999);
}

bool AccountDb::RecordCall(std::string_view number, std::string_view dialledNumber,
                           int64_t startUnixTime, int32_t durationSeconds)
{
    const std::string digits = DigitsOf(dialledNumber);
    if (durationSeconds < 0 || digits.empty()) return false;
    const auto rate = RateFor(digits);
    std::lock_guard lock(mutex_);
    // Declared before the queries, so on an early return they are reset first, then the rollback
    // runs, and the mutex is released last.
    Transaction transaction(db_);
    if (!transaction.ok()) return false;
    Query find(db_, statements_, "SELECT balance, currency FROM accounts WHERE number = ?1");
    if (!find.Bind(1, number).Step()) return false;
    const Money balance = find.Int(0);
    const std::string currency = find.Text(1);
    // Tested only now, so that an unknown card is refused for a call of 0 seconds as well. Nothing
    // has been written, so the rollback loses nothing.
    if (durationSeconds == 0) return true;

    // Widened before the addition, as a duration near the 32-bit limit would overflow. 60 seconds
    // give 119 / 60 = 1 minute, 61 give 120 / 60 = 2.
    const int64_t minutes = (static_cast<int64_t>(durationSeconds) + 59) / 60;
    const Money perMinute = rate ? rate->perMinute : 0;
    // Capped at what the card holds: 2 minutes at 200 cost 400, but a balance of 300 pays 300 and
    // ends at 0. A balance already below zero is charged nothing.
    const Money cost = std::min(minutes * perMinute, std::max<Money>(balance, 0));
    const std::string localCurrency = rate ? rate->localCurrency : std::string();
    const Money localRate = rate && !localCurrency.empty() ? rate->localPerMinute : 0;

    // Charge and record share the transaction: if either statement or the commit fails, neither is
    // kept.
    Query charge(db_, statements_, "UPDATE accounts SET balance = balance - ?2 WHERE number = ?1");
    if (!charge.Bind(1, number).Bind(2, cost).Run()) return false;
    Query insert(
        db_, statements_,
        "INSERT INTO calls(account, dialled, start_time, duration, rate, cost, currency, "
        "local_currency, local_rate, local_cost) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, number).Bind(2, digits).Bind(3, startUnixTime).Bind(4, durationSeconds);
    insert.Bind(5, perMinute).Bind(6, cost).Bind(7, currency).Bind(8, localCurrency);
    insert.Bind(9, localRate).Bind(10, minutes * localRate);
    return insert.Run() && transaction.Commit();
}

std::optional<CallRecord> AccountDb::TakeEndedCall(std::string_view number,
                                                   std::string_view dialled)
{
    const std::string digits = DigitsOf(dialled);
    std::lock_guard lock(mutex_);
    // The write lock covers the look as well, so two callers cannot both see the record unreported
    // and hand it out twice.
    Transaction transaction(db_);
    if (!transaction.ok()) return std::nullopt;
    // Only the account's newest record is the call that just ended; an older one nobody asked
    // for (a call made while the phone was not logging) is never handed out for it.
    static const std::string kSql = std::string("SELECT ") + kCallColumns +
                                    " FROM calls WHERE account = ?1 ORDER BY reference DESC LIMIT 1";
    // A non-static string here would bring a new address with each call and fill the cache with
    // stale keys.
    Query find(db_, statements_, kSql.c_str());
    if (!find.Bind(1, number).Step()) return std::nullopt;
    CallRecord record = ReadCall(find);
    if (record.reported || record.dialled != digits) return std::nullopt;
    Query mark(db_, statements_, "UPDATE calls SET reported = 1 WHERE reference = ?1");
    if (!mark.Bind(1, record.reference).Run() || !transaction.Commit()) return std::nullopt;
    record.reported = true;
    return record;
}

// Must be called without mutex_, because the callers' done() takes it. When the log cannot be
// watched there is no waiting: done() is asked once and its answer returned. A timeout of zero or
// less also means a single look.
bool AccountDb::AwaitChange(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Every commit, from any process, writes the write-ahead log: watch it before looking, so
    // a change committed in between is not missed.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && ::inotify_add_watch(watch, (path_ + "-wal").c_str(), IN_MODIFY) < 0) {
        ::close(watch);
        return done();
    }
    bool finished = done();
    // The log is written before its commit becomes visible to readers: a look made at once may
    // still see the old state. So after a change it is looked at again a moment later, then after
    // twice as long, and so on until the deadline or the next change: a writer descheduled
    // between the two steps (a loaded machine) can take far longer than a moment to publish.
    // The first look is followed the same way: a commit whose log was written just before the
    // watch began wakes nobody, and may not have been visible to it yet.
    std::chrono::milliseconds lookAgainIn = kLookAgainAfter;
    while (!finished && watch >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd event{watch, POLLIN, 0};
        // Sleeps no further than the deadline, so a last look is made close to it. With no write,
        // the looks fall roughly at 0, 20, 60, 140 and 300 ms.
        const int woken = ::poll(&event, 1, static_cast<int>(std::min(left, lookAgainIn).count()));
        if (woken < 0) break;
        char drained[4096];
        // Empties the event queue, which would otherwise make the next poll return at once. The
        // descriptor is non-blocking, so the loop ends when nothing is left.
        while (::read(watch, drained, sizeof drained) > 0) {
        }
        lookAgainIn = woken > 0 ? kLookAgainAfter : lookAgainIn * 2;
        finished = done();
    }
    if (watch >= 0) ::close(watch);
    return finished;
}

std::optional<CallRecord> AccountDb::AwaitEndedCall(std::string_view number,
                                                    std::string_view dialled,
                                                    std::chrono::milliseconds timeout)
{
    // Filled by the lambda on the look that succeeds, and still empty after a time-out. The &&
    // keeps TakeEndedCall from marking an older record while a call is up.
    std::optional<CallRecord> record;
    // While a call of the account is still up, its charge (the newest record) is yet to come.
    AwaitChange(
        [&] { return !HasCallInProgress(number) && (record = TakeEndedCall(number, dialled)).has_value(); },
        timeout);
    return record;
}

// AUTOINCREMENT numbers the marks from 1 and does not reuse them, so 0 is free to mean failure,
// and a late EndCall cannot remove a newer call's mark.
int64_t AccountDb::BeginCall(std::string_view number)
{
    std::lock_guard lock(mutex_);
    Query insert(db_, statements_, "INSERT INTO calls_in_progress(account) VALUES(?1)");
    if (!insert.Bind(1, number).Run()) return 0;
    return sqlite3_last_insert_rowid(db_);
}

// Belongs after RecordCall: removing the mark lets the waiting methods go on, and they expect the
// charge to be in place. A mark of 0 matches no row.
void AccountDb::EndCall(int64_t mark)
{
    std::lock_guard lock(mutex_);
    Query(db_, statements_, "DELETE FROM calls_in_progress WHERE mark = ?1").Bind(1, mark).Run();
}

// Removes the marks of all accounts, even for calls still up, so it belongs before the first
// BeginCall of a run.
void AccountDb::ClearCallsInProgress()
{
    std::lock_guard lock(mutex_);
    Exec(db_, "DELETE FROM calls_in_progress");
}

bool AccountDb::HasCallInProgress(std::string_view number)
{
    std::lock_guard lock(mutex_);
    Query find(db_, statements_, "SELECT 1 FROM calls_in_progress WHERE account = ?1 LIMIT 1");
    return find.Bind(1, number).Step();
}

bool AccountDb::AwaitNoCallInProgress(std::string_view number, std::chrono::milliseconds timeout)
{
    return AwaitChange([&] { return !HasCallInProgress(number); }, timeout);
}

// SQLite takes a negative limit as no limit. Listing does not mark records as reported, so
// TakeEndedCall is unaffected.
std::vector<CallRecord> AccountDb::RecentCalls(std::string_view number, int limit)
{
    std::lock_guard lock(mutex_);
    static const std::string kSql = std::string("SELECT ") + kCallColumns +
                                    " FROM calls WHERE ?1 = '' OR account = ?1 "
                                    "ORDER BY reference DESC LIMIT ?2";
    Query q(db_, statements_, kSql.c_str());
    q.Bind(1, number).Bind(2, static_cast<int64_t>(limit));
    std::vector<CallRecord> calls;
    while (q.Step())
        calls.push_back(ReadCall(q));
    return calls;
}

// The stored balance is overwritten, not adjusted: a caller that reads an account, edits it and
// puts it back also undoes a charge made in between.
bool AccountDb::PutAccount(const Account& account)
{
    std::lock_guard lock(mutex_);
    Query q(
        db_, statements_,
        "INSERT OR REPLACE INTO accounts(number, pin, balance, currency) VALUES(?1, ?2, ?3, ?4)");
    return q.Bind(1, account.number)
        .Bind(2, account.pin)
        .Bind(3, account.balance)
        .Bind(4, account.currency)
        .Run();
}

// The card's rows in calls stay, as the schema does not link them to accounts. A DELETE that
// matches no row still succeeds, so sqlite3_changes tells whether the card existed.
bool AccountDb::DeleteAccount(std::string_view number)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_, "DELETE FROM accounts WHERE number = ?1");
    return q.Bind(1, number).Run() && sqlite3_changes(db_) > 0;
}

std::vector<Account> AccountDb::Accounts()
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "SELECT number, pin, balance, currency FROM accounts ORDER BY number");
    std::vector<Account> accounts;
    while (q.Step())
        accounts.push_back(Account{q.Text(0), q.Text(1), q.Int(2), q.Text(3)});
    return accounts;
}

bool AccountDb::PutRate(const Rate& rate)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "INSERT OR REPLACE INTO rates(prefix, per_minute, local_currency, local_per_minute) "
            "VALUES(?1, ?2, ?3, ?4)");
    return q.Bind(1, rate.prefix)
        .Bind(2, rate.perMinute)
        .Bind(3, rate.localCurrency)
        .Bind(4, rate.localPerMinute)
        .Run();
}

bool AccountDb::DeleteRate(std::string_view prefix)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_, "DELETE FROM rates WHERE prefix = ?1");
    return q.Bind(1, prefix).Run() && sqlite3_changes(db_) > 0;
}

std::vector<Rate> AccountDb::Rates()
{
    std::lock_guard lock(mutex_);
    Query q(
        db_, statements_,
        "SELECT prefix, per_minute, local_currency, local_per_minute FROM rates ORDER BY prefix");
    std::vector<Rate> rates;
    while (q.Step())
        rates.push_back(Rate{q.Text(0), q.Int(1), q.Text(2), q.Int(3)});
    return rates;
}

// The date is stored as one number that sorts by day: 31 December 2037 is 2037 * 10000 + 12 * 100
// + 31 = 20371231. Popups takes it apart again.
bool AccountDb::PutPopup(const Popup& popup)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "INSERT OR REPLACE INTO popups(name, last_day, control, freq, cx, cy, page) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    q.Bind(1, popup.name).Bind(2, int64_t{popup.year} * 10000 + popup.month * 100 + popup.day);
    q.Bind(3, int64_t{popup.control}).Bind(4, int64_t{popup.freq});
    q.Bind(5, int64_t{popup.cx}).Bind(6, int64_t{popup.cy}).Bind(7, popup.page);
    return q.Run();
}

bool AccountDb::DeletePopup(std::string_view name)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_, "DELETE FROM popups WHERE name = ?1");
    return q.Bind(1, name).Run() && sqlite3_changes(db_) > 0;
}

// The default date makes the bound 0, which keeps expired pop-ups in the list.
std::vector<Popup> AccountDb::Popups(int year, int month, int day)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_,
            "SELECT name, last_day, control, freq, cx, cy, page FROM popups "
            "WHERE last_day >= ?1 ORDER BY name");
    q.Bind(1, int64_t{year} * 10000 + month * 100 + day);
    std::vector<Popup> popups;
    while (q.Step()) {
        Popup p;
        p.name = q.Text(0);
        const int64_t lastDay = q.Int(1);
        p.year = static_cast<int>(lastDay / 10000);
        p.month = static_cast<int>(lastDay / 100 % 100);
        p.day = static_cast<int>(lastDay % 100);
        p.control = static_cast<int>(q.Int(2));
        p.freq = static_cast<int>(q.Int(3));
        p.cx = static_cast<int>(q.Int(4));
        p.cy = static_cast<int>(q.Int(5));
        p.page = q.Text(6);
        popups.push_back(std::move(p));
    }
    return popups;
}

// Nothing for an unknown name or for a pop-up stored without a page. The last day is not tested
// here.
std::optional<std::string> AccountDb::PopupPage(std::string_view name)
{
    std::lock_guard lock(mutex_);
    Query q(db_, statements_, "SELECT page FROM popups WHERE name = ?1 AND page <> ''");
    if (!q.Bind(1, name).Step()) return std::nullopt;
    return q.Text(0);
}

}  // namespace service
