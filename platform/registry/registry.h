#pragma once
// Hierarchical settings keys with typed values, one SQLite database per hive. Key paths use
// backslashes ("Software\\Zephlin\\Pelmora\\Network\\Proxy"); key and value names compare
// case-insensitively and keep the case they were created with. Safe for several threads and
// processes: each thread has its own connection, and repeated reads are answered from a
// per-thread cache until anyone writes to the hive (every writer must use this library).
// Files in SettingsFolder(): HKCU.db, HKLM.db (unless /etc/Zephlin/HKLM.db exists), their
// SQLite -wal/-shm files and a .changes counter; a damaged database is kept as
// <name>.damaged-<timestamp> and a fresh one started.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::reg {

enum class Hive { CurrentUser, LocalMachine };

// Numbers as the Windows registry has them, so exports and imports keep their meaning. The
// programs use String, Dword and Binary; other types arrive only through imported files and are
// kept as their raw bytes (a type may be any number an imported file names).
enum class ValueType : uint32_t { String = 1, ExpandString = 2, Binary = 3, Dword = 4, MultiString = 7, Qword = 11 };

struct Value {
    ValueType type = ValueType::String;
    std::string text;             // String (UTF-8)
    uint32_t dword = 0;           // Dword
    std::vector<uint8_t> bytes;   // Binary and every other type
};

struct NamedValue {
    std::string name;
    Value value;
};

// A handle on an existing key. Cheap to copy; holds no open resources between calls, so a key
// deleted behind its back makes later reads answer "missing" and writes fail.
class Key {
public:
    // The existing key, or nothing: never creates.
    static std::optional<Key> Open(Hive hive, std::string_view path);
    // The key, created with every missing parent; nothing when the hive cannot be written.
    static std::optional<Key> Create(Hive hive, std::string_view path);

    Hive hive() const { return hive_; }
    const std::string& path() const { return path_; }

    std::optional<Value> Get(std::string_view name) const;
    // Typed reads answer nothing when the value is missing or of another type.
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<uint32_t> GetDword(std::string_view name) const;
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view name) const;

    bool Set(std::string_view name, const Value& value);
    bool SetString(std::string_view name, std::string_view text);
    bool SetDword(std::string_view name, uint32_t value);
    bool SetBinary(std::string_view name, const std::vector<uint8_t>& bytes);
    bool DeleteValue(std::string_view name);

    // Direct children, in the case they were created with, sorted case-insensitively.
    std::vector<std::string> SubKeys() const;
    std::vector<NamedValue> Values() const;

    Key OpenChild(std::string_view name) const;  // the path below, not checked

private:
    Key(Hive hive, std::string path) : hive_(hive), path_(std::move(path)) {}
    Hive hive_;
    std::string path_;
};

namespace detail {
class HiveConnection;
}

// Every write this thread makes to the hive while the batch lives is one transaction: all of them
// are applied at Commit, or none (the batch ended without Commit, or the process died first).
// Other writers of the hive wait until it ends, so keep it short.
class WriteBatch {
public:
    explicit WriteBatch(Hive hive);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    // False when the transaction could not be started (the hive cannot be written or stayed busy).
    bool ok() const { return open_; }
    bool Commit();

private:
    bool Connected() const;
    Hive hive_;
    detail::HiveConnection* connection_;
    bool open_ = false;
};

bool KeyExists(Hive hive, std::string_view path);
// Deletes the key with its whole tree; false when it did not exist or could not be deleted.
bool DeleteKeyTree(Hive hive, std::string_view path);

// The folder holding the hive databases: $XDG_CONFIG_HOME/Zephlin (default ~/.config/Zephlin).
// Read at every call so tests can point XDG_CONFIG_HOME elsewhere before the first access.
std::string SettingsFolder();
// Closes this thread's database connections and makes every other thread reopen its own on its
// next call. A changed XDG_CONFIG_HOME and a forked child are noticed without it; tests call it
// to make the next access open (and check) the files afresh.
void ResetConnections();

// For a program whose window must never wait for the other program: from now on a change (a
// value set or deleted, a key created or deleted) that finds the hive locked by another process
// for more than a moment is kept in memory, where every read of this process sees it at once,
// and written in order by a thread of its own as soon as the lock is free; a change whose key or
// value is missing still fails at once. Other processes read a kept change once it is written.
// At exit the program waits up to 10 seconds for its kept changes. Writes that follow the call
// are kept; a message to another process that reads them goes out through WhenWritten.
void DeferWritesWhenLocked();
// Runs `then` once every change this process keeps now is in the database: at once on this thread
// when none waits, else on the writer's thread right after them (at exit, within its wait). For a
// message to another process that reads those changes. Keep it short: later changes wait for it.
void WhenWritten(std::function<void()> then);
// The wait at exit, made now (the exit handler then waits no more): a program whose WhenWritten
// tasks need it whole calls it before it starts to tear down.
void FinishDeferredWrites();
// Waits until every kept change is written; false when some still wait after the timeout.
bool FlushDeferredWrites(std::chrono::milliseconds timeout);

}  // namespace platform::reg
