/*
 * Hands each thread its own SQLite connection to a hive and runs reads and writes on it.
 * ForThisThread checks the thread's slot on every call and goes through Open and Configure when
 * the slot is empty or its connection has gone stale. Query runs that connection's cached
 * statements, and Note marks the connection damaged when a result says so, which makes the next
 * ForThisThread replace it. Writes enter through RunWriteFor, which repeats busy ones, while
 * WriteBatch holds one transaction open in which each Transaction becomes a savepoint.
 */
#include "registry/hive_connection.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

#include "registry/hive_files.h"

namespace platform::reg::detail {
namespace {

constexpr int kWriteAttempts = 3;

// Full paths are unique in their case-folded form; a key's values hang off its id. The root of
// the hive is key 0 with the empty path.
constexpr const char* kSchema = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  fold TEXT NOT NULL UNIQUE,
  path TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  fold TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, fold, path) VALUES(0, -1, '', '');
PRAGMA user_version = 1;
COMMIT;
)sql";

// Prepared picks the text by the number of the Sql value, so the entries must stand in the order
// of that enum. The assertion below compares the counts and would not notice two entries swapped.
constexpr const char* kStatements[] = {
    // FindKey
    "SELECT id, path FROM keys WHERE fold = ?1",
    // GetValue
    "SELECT v.type, v.data FROM keys k JOIN vals v ON v.key = k.id WHERE k.fold = ?1 AND v.fold = ?2",
    // SetValue: a value keeps the case of the name it was first written with
    "INSERT INTO vals(key, fold, name, type, data) SELECT id, ?2, ?3, ?4, ?5 FROM keys WHERE fold = ?1 "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    // DeleteValue
    "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE fold = ?1) AND fold = ?2",
    // InsertKey
    "INSERT INTO keys(parent, fold, path) VALUES(?1, ?2, ?3)",
    // SubKeys
    "SELECT c.path FROM keys p JOIN keys c ON c.parent = p.id WHERE p.fold = ?1 AND c.id <> 0 "
    "ORDER BY c.fold",
    // Values
    "SELECT v.name, v.type, v.data FROM keys k JOIN vals v ON v.key = k.id WHERE k.fold = ?1 "
    "ORDER BY v.fold",
    // DeleteTreeValues: ?2 and ?3 bound the paths below ?1 ("a\" <= p < "a]")
    "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE fold = ?1 OR (fold >= ?2 AND fold < ?3))",
    // DeleteTreeKeys
    "DELETE FROM keys WHERE fold = ?1 OR (fold >= ?2 AND fold < ?3)",
    // Begin, Commit, Rollback
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};
static_assert(std::size(kStatements) == static_cast<size_t>(Sql::Count));

// Each connection remembers the value it was opened under. Raising the counter therefore retires
// the connections of all threads without touching them: each thread drops its own at its next
// ForThisThread.
std::atomic<uint64_t> g_generation{1};

// A forked child must not use its parent's connections: it opens its own.
void AfterFork() { g_generation.fetch_add(1); }
[[maybe_unused]] const int g_forkHandler = pthread_atfork(nullptr, nullptr, AfterFork);

// Files this process has verified since it opened them; a file found damaged is checked again.
// (Never destroyed: threads may still use the registry while the process exits.)
std::mutex& CheckedMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Held while a hive file is created and opened. Closing a descriptor of a file drops the process's
// record locks on it, so EnsurePrivateFile must not close its new file while another thread is
// opening the same one.
std::mutex& CreationMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::set<std::string>& Checked()
{
    static auto* checked = new std::set<std::string>;
    return *checked;
}

Check CheckNeeded(const std::string& path)
{
    std::lock_guard lock(CheckedMutex());
    return Checked().count(path) ? Check::None : Check::Quick;
}

void SetChecked(const std::string& path, bool checked)
{
    std::lock_guard lock(CheckedMutex());
    if (checked)
        Checked().insert(path);
    else
        Checked().erase(path);
}

// Extended result codes carry the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff is 11, SQLITE_CORRUPT.
bool IsDamage(int rc)
{
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The argument 1 ends the check at the first problem. A sound file gives the single row ok; other
// text becomes SQLITE_CORRUPT so that Open treats it as damage, while an error such as SQLITE_BUSY
// is passed on and leaves the file in place.
int VerifyIntegrity(sqlite3* db, Check check)
{
    sqlite3_stmt* statement = nullptr;
    const char* sql = check == Check::Full ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)";
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rc = answer && std::string_view(answer) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

int SchemaVersion(sqlite3* db, int* version)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            *version = sqlite3_column_int(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

int Configure(sqlite3* db, const HiveFile& file, Check check)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The log lets readers in other processes go on while one writes; NORMAL syncing in WAL mode
    // keeps every commit across a crash of the program and syncs at checkpoints only.
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // A system-wide hive may be read-only for this user, so failing to switch its journal mode is
    // no reason to refuse it; rc is overwritten below.
    if (rc != SQLITE_OK && !file.systemWide)
        return rc;
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (check != Check::None) {
        rc = VerifyIntegrity(db, check);
        if (rc != SQLITE_OK)
            return rc;
        SetChecked(file.path, true);
    }
    int version = 0;
    rc = SchemaVersion(db, &version);
    // Two processes can both read version 0 here. BEGIN IMMEDIATE makes the second wait, and IF
    // NOT EXISTS and OR IGNORE then leave the first one's tables and root key as they are.
    if (rc == SQLITE_OK && version == 0 && !file.systemWide) {
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        // A script that fails midway leaves its transaction open, and with it the write lock.
        if (rc != SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
}

}  // namespace

bool IsBusy(int rc)
{
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

struct ThreadConnections {
    std::array<HiveConnection*, 2> hives{};
    ~ThreadConnections()
    {
        for (HiveConnection* connection : hives)
            delete connection;
    }
};

namespace {
thread_local ThreadConnections t_connections;
}

// The initialisers run in the order the members are declared: path_ must be in place before cache_
// is made from it, and cache_ before its epoch is read.
HiveConnection::HiveConnection(sqlite3* db, std::string folder, std::string path, uint64_t generation)
    : db_(db),
      folder_(std::move(folder)),
      path_(std::move(path)),
      generation_(generation),
      owner_(getpid()),
      cache_(ChangeCounter::ForDatabase(path_)),
      fileEpoch_(cache_.FileEpoch())
{
}

HiveConnection::~HiveConnection()
{
    // A connection inherited through fork belongs to the parent; closing it here could disturb
    // the parent's locks, so the child only forgets it.
    if (owner_ != getpid())
        return;
    for (sqlite3_stmt* statement : statements_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

namespace {

// The settings folder as the environment names it, worked out again only when the two variables
// it depends on change: it is consulted on every read.
class FolderOfThisThread {
public:
    const std::string& Current()
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (!known_ || !Same(config, config_) || !Same(home, home_)) {
            config_ = Copy(config);
            home_ = Copy(home);
            folder_ = SettingsFolder();
            known_ = true;
        }
        return folder_;
    }

private:
    static bool Same(const char* now, const std::optional<std::string>& before)
    {
        return now ? before && *before == now : !before;
    }
    static std::optional<std::string> Copy(const char* text)
    {
        return text ? std::optional<std::string>(text) : std::nullopt;
    }

    bool known_ = false;
    std::optional<std::string> config_;
    std::optional<std::string> home_;
    std::string folder_;
};

thread_local FolderOfThisThread t_folder;

}  // namespace

// The pointer holds until a later call for the same hive on this thread finds the connection
// stale, or until ResetConnections deletes it. A connection is stale after a fork or reset, once
// damaged, when the settings folder changes, or when the file epoch has moved because a damaged
// file was set aside.
HiveConnection* HiveConnection::ForThisThread(Hive hive)
{
    HiveConnection*& slot = t_connections.hives[hive == Hive::CurrentUser ? 0 : 1];
    uint64_t generation = g_generation.load(std::memory_order_acquire);
    const std::string& folder = t_folder.Current();
    Check check = Check::None;
    if (slot && (slot->generation_ != generation || slot->damaged_ || slot->folder_ != folder ||
                 slot->fileEpoch_ != slot->cache_.FileEpoch())) {
        if (slot->damaged_) {
            // The earlier verification no longer counts, and the reopened file gets the full
            // check, which also compares indexes with their tables, as the quick one does not.
            SetChecked(slot->path_, false);
            check = Check::Full;
        }
        delete slot;
        slot = nullptr;
    }
    if (!slot)
        slot = Open(hive, folder, generation, check);
    return slot;
}

// The first round may find damage and set the file aside; the second then opens whatever stands at
// the path, a fresh file or one another process has put there. Damage in the second round too ends
// in nullptr.
HiveConnection* HiveConnection::Open(Hive hive, const std::string& folder, uint64_t generation, Check check)
{
    HiveFile file = HiveFileFor(hive, folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        unsigned long long identity = 0;
        sqlite3* db = nullptr;
        int rc = SQLITE_OK;
        {
            // The file created here is closed before any thread's connection opens it.
            std::lock_guard creating(CreationMutex());
            if (!file.systemWide && (!EnsurePrivateFolder(folder) || !EnsurePrivateFile(file.path)))
                return nullptr;
            // Taken before the check so that SetAsideDamaged can tell whether another process
            // replaced the file meanwhile, and then leaves the new one alone.
            identity = FileIdentity(file.path);
            rc = sqlite3_open_v2(file.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        }
        if (rc == SQLITE_OK) {
            Check needed = check != Check::None ? check : CheckNeeded(file.path);
            rc = Configure(db, file, needed);
        }
        if (rc == SQLITE_OK)
            return new HiveConnection(db, folder, file.path, generation);
        sqlite3_close_v2(db);
        if (!IsDamage(rc) || file.systemWide)
            return nullptr;
        SetAsideDamaged(file.path, identity);
        // Connections to the damaged file, in every process, and their cached answers go.
        if (ChangeCounter* counter = ChangeCounter::ForDatabase(file.path)) {
            counter->BumpFileEpoch();
            counter->Bump();
        }
        check = Check::Quick;
    }
    return nullptr;
}

// A statement that fails to prepare leaves its slot null, so a later call tries again; Query turns
// the null into SQLITE_ERROR at Step.
sqlite3_stmt* HiveConnection::Prepared(Sql which)
{
    sqlite3_stmt*& statement = statements_[static_cast<size_t>(which)];
    if (!statement) {
        int rc = sqlite3_prepare_v3(db_, kStatements[static_cast<size_t>(which)], -1,
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            Note(rc);
            sqlite3_finalize(statement);
            statement = nullptr;
        }
    }
    return statement;
}

int HiveConnection::Note(int rc)
{
    if (IsDamage(rc))
        damaged_ = true;
    return rc;
}

Query::Query(HiveConnection& connection, Sql which)
    : connection_(connection), statement_(connection.Prepared(which))
{
}

// Resetting ends the statement's read and readies it for the next Query. It keeps the bound
// parameters, so each use must bind all of its own again. Two live Queries for the same Sql on one
// connection would share one statement.
Query::~Query()
{
    if (statement_)
        sqlite3_reset(statement_);
}

Query& Query::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before Step.
    if (statement_)
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Query& Query::Bind(int index, int64_t number)
{
    if (statement_)
        sqlite3_bind_int64(statement_, index, number);
    return *this;
}

Query& Query::BindBlob(int index, const void* data, size_t size)
{
    if (!statement_)
        return *this;
    // An empty vector may give a null pointer, which sqlite3_bind_blob64 would store as NULL
    // instead of an empty blob.
    if (size == 0)
        sqlite3_bind_zeroblob(statement_, index, 0);
    else
        sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT);
    return *this;
}

// The value's type is not stored by this call; it has to be bound to a column of its own for
// ValueAt to read the data back.
Query& Query::BindValue(int index, const Value& value)
{
    switch (value.type) {
    case ValueType::String:
        return Bind(index, std::string_view(value.text));
    case ValueType::Dword:
        return Bind(index, static_cast<int64_t>(value.dword));
    default:
        return BindBlob(index, value.bytes.data(), value.bytes.size());
    }
}

int Query::Step()
{
    if (!statement_)
        return SQLITE_ERROR;
    return connection_.Note(sqlite3_step(statement_));
}

int64_t Query::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Query::Text(int column) const
{
    // The text is fetched before its length because the call may convert the column; taking the
    // byte count keeps embedded zero bytes.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

Value Query::ValueAt(int typeColumn, int dataColumn) const
{
    Value value;
    value.type = static_cast<ValueType>(sqlite3_column_int64(statement_, typeColumn));
    switch (value.type) {
    case ValueType::String:
        value.text = Text(dataColumn);
        break;
    case ValueType::Dword:
        value.dword = static_cast<uint32_t>(sqlite3_column_int64(statement_, dataColumn));
        break;
    default: {
        auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, dataColumn));
        int size = sqlite3_column_bytes(statement_, dataColumn);
        if (data && size > 0)
            value.bytes.assign(data, data + size);
        break;
    }
    }
    return value;
}

// Autocommit is off exactly while a transaction is open on the connection. sqlite3_exec answers
// SQLITE_OK where Step answers SQLITE_DONE, so the savepoint's result is translated and success
// reads the same in both cases.
Transaction::Transaction(HiveConnection& connection)
    : connection_(connection), nested_(sqlite3_get_autocommit(connection.handle()) == 0)
{
    // Inside a WriteBatch the work is a savepoint of the batch's transaction.
    if (nested_)
        rc_ = connection_.Note(sqlite3_exec(connection_.handle(), "SAVEPOINT part", nullptr, nullptr, nullptr)) ==
                      SQLITE_OK
                  ? SQLITE_DONE
                  : SQLITE_ERROR;
    else
        rc_ = Query(connection_, Sql::Begin).Step();
    open_ = rc_ == SQLITE_DONE;
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE removes it, and
    // the batch's transaction goes on.
    if (nested_)
        sqlite3_exec(connection_.handle(), "ROLLBACK TO part; RELEASE part", nullptr, nullptr, nullptr);
    else
        Query(connection_, Sql::Rollback).Step();
}

// When the commit fails, open_ stays set and the destructor rolls back.
int Transaction::Commit()
{
    int rc = nested_ ? (connection_.Note(sqlite3_exec(connection_.handle(), "RELEASE part", nullptr, nullptr,
                                                      nullptr)) == SQLITE_OK
                            ? SQLITE_DONE
                            : SQLITE_ERROR)
                     : Query(connection_, Sql::Commit).Step();
    if (rc == SQLITE_DONE)
        open_ = false;
    return rc;
}

int RunWriteFor(Hive hive, const std::function<int(HiveConnection&)>& body, int attempts, int waitMs)
{
    int rc = SQLITE_CANTOPEN;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        HiveConnection* connection = HiveConnection::ForThisThread(hive);
        if (!connection)
            return SQLITE_CANTOPEN;
        // The connection outlives this call, so a different waiting time is set for the body only
        // and put back afterwards.
        if (waitMs != kBusyTimeoutMs)
            sqlite3_busy_timeout(connection->handle(), waitMs);
        rc = body(*connection);
        if (waitMs != kBusyTimeoutMs)
            sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
        // Told after failures too, so cached answers read during an attempt that was undone are
        // dropped.
        connection->cache().NoteWrite();
        if (Succeeded(rc))
            return rc;
        // A busy hive is tried again; so is a damaged one, which the next call has replaced.
        if (!IsBusy(rc) && !connection->damaged())
            return rc;
    }
    return rc;
}

// SQLITE_DONE comes from Step, SQLITE_OK from sqlite3_exec. SQLITE_NOTFOUND is neither, so
// RunWrite answers false when there was nothing to change.
bool Succeeded(int rc) { return rc == SQLITE_DONE || rc == SQLITE_OK; }

bool RunWrite(Hive hive, const std::function<int(HiveConnection&)>& body)
{
    return Succeeded(RunWriteFor(hive, body, kWriteAttempts, kBusyTimeoutMs));
}

}  // namespace platform::reg::detail

namespace platform::reg {

// This thread's connections close at once; those of other threads are out of reach here and go at
// their next use, through the raised generation.
void ResetConnections()
{
    detail::g_generation.fetch_add(1);
    for (detail::HiveConnection*& connection : detail::t_connections.hives) {
        delete connection;
        connection = nullptr;
    }
}

// Writes made on this thread while the batch is open get the same connection from ForThisThread,
// so their Transactions nest as savepoints and take effect together at Commit.
WriteBatch::WriteBatch(Hive hive) : hive_(hive), connection_(detail::HiveConnection::ForThisThread(hive))
{
    if (!connection_)
        return;
    // BEGIN IMMEDIATE takes the write lock at once, waiting (bounded) for another writer.
    open_ = detail::Query(*connection_, detail::Sql::Begin).Step() == SQLITE_DONE;
}

WriteBatch::~WriteBatch()
{
    if (!open_)
        return;
    if (Connected())
        detail::Query(*connection_, detail::Sql::Rollback).Step();
    // What this thread read during the batch may have been rolled back.
    if (Connected())
        connection_->cache().NoteWrite();
}

bool WriteBatch::Connected() const
{
    return connection_ && detail::HiveConnection::ForThisThread(hive_) == connection_;
}

bool WriteBatch::Commit()
{
    if (!open_ || !Connected())
        return false;
    // A failed commit keeps open_ set, so the destructor still rolls back.
    const bool done = detail::Query(*connection_, detail::Sql::Commit).Step() == SQLITE_DONE;
    if (done) {
        open_ = false;
        // Other processes' caches were told of each write before this commit made it visible.
        connection_->cache().NoteWrite();
    }
    return done;
}

}  // namespace platform::reg
