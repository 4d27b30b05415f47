#pragma once
// This thread's SQLite connection to a hive, its prepared statements, and the helpers that run
// them: statements reset as soon as they go out of scope (so no read snapshot lingers), and writes
// that retry while another process holds the write lock.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "registry/read_cache.h"
#include "registry/registry.h"

namespace platform::reg::detail {

enum class Sql {
    FindKey,
    GetValue,
    SetValue,
    DeleteValue,
    InsertKey,
    SubKeys,
    Values,
    DeleteTreeValues,
    DeleteTreeKeys,
    Begin,
    Commit,
    Rollback,
    Count
};

// How thoroughly a file is verified when it is opened.
enum class Check { None, Quick, Full };

class HiveConnection {
public:
    // The calling thread's connection, opened (and repaired) on first use; nullptr when the hive
    // cannot be opened at all.
    static HiveConnection* ForThisThread(Hive hive);

    ~HiveConnection();
    HiveConnection(const HiveConnection&) = delete;
    HiveConnection& operator=(const HiveConnection&) = delete;

    sqlite3* handle() const { return db_; }
    // The cached statement, prepared on first use; nullptr when it cannot be prepared.
    sqlite3_stmt* Prepared(Sql which);
    // Every result passes through here so a damaged file is noticed and replaced on the next call.
    int Note(int rc);
    bool damaged() const { return damaged_; }
    ReadCache& cache() { return cache_; }

private:
    HiveConnection(sqlite3* db, std::string folder, std::string path, uint64_t generation);
    static HiveConnection* Open(Hive hive, const std::string& folder, uint64_t generation, Check check);

    sqlite3* db_;
    std::string folder_;
    std::string path_;
    uint64_t generation_;
    pid_t owner_;
    bool damaged_ = false;
    ReadCache cache_;
    uint64_t fileEpoch_;
    std::array<sqlite3_stmt*, static_cast<size_t>(Sql::Count)> statements_{};
};

// One execution of a cached statement; resets it when it goes out of scope.
class Query {
public:
    Query(HiveConnection& connection, Sql which);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, std::string_view text);
    Query& Bind(int index, int64_t number);
    Query& BindBlob(int index, const void* data, size_t size);
    Query& BindValue(int index, const Value& value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    // The value stored in the given data column, read as the given registry type.
    Value ValueAt(int typeColumn, int dataColumn) const;

private:
    HiveConnection& connection_;
    sqlite3_stmt* statement_;
};

// A write transaction (BEGIN IMMEDIATE), rolled back unless committed.
class Transaction {
public:
    explicit Transaction(HiveConnection& connection);
    ~Transaction();
    int rc() const { return rc_; }
    int Commit();

private:
    HiveConnection& connection_;
    bool nested_;  // inside a WriteBatch: a savepoint
    int rc_;
    bool open_;
};

// How long a write waits for another connection's write lock, each attempt.
inline constexpr int kBusyTimeoutMs = 3000;

bool IsBusy(int rc);

// Runs a write on this thread's connection. The body answers SQLITE_DONE or SQLITE_OK on
// success, SQLITE_NOTFOUND when there was nothing to change, or the error it met; a body that
// met a busy database is run again, up to attempts times, each waiting up to waitMs for the lock.
// Answers the last result (SQLITE_CANTOPEN when the hive cannot be opened).
int RunWriteFor(Hive hive, const std::function<int(HiveConnection&)>& body, int attempts, int waitMs);
bool Succeeded(int rc);
// The same with the usual bounds: three attempts of kBusyTimeoutMs.
bool RunWrite(Hive hive, const std::function<int(HiveConnection&)>& body);

}  // namespace platform::reg::detail
