/*
 * Looks up, lists and changes the keys and values of a hive. A lookup of one key or value asks the
 * changes still waiting to be written first, then this thread's read cache, and last the database,
 * whose answer goes back into the cache. Listings skip the cache: they read the rows and merge the
 * waiting changes into them. Changes are packed into a WriteOp and handed to detail::Write. A Key
 * is just a hive and a path, so each call folds the path again and finds its rows afresh.
 */
#include "registry/registry.h"

#include "registry/deferred_writes.h"
#include "registry/hive_connection.h"
#include "registry/key_path.h"

namespace platform::reg {

using detail::FoldName;
using detail::HiveConnection;
using detail::NormalizePath;
using detail::Query;
using detail::Sql;
using detail::WriteOp;

std::optional<Key> Key::Open(Hive hive, std::string_view path)
{
    HiveConnection* connection = HiveConnection::ForThisThread(hive);
    if (!connection)
        return std::nullopt;
    // Normalizing and then folding gives one spelling per key, which the waiting changes, the
    // cache and the query are all searched by.
    std::string fold = FoldName(NormalizePath(path));
    // Kept changes first: once one is written, the cache has heard of it.
    if (std::optional<std::optional<std::string>> pending = detail::PendingKey(hive, fold))
        return *pending ? std::optional<Key>(Key(hive, **pending)) : std::nullopt;
    detail::ReadCache& cache = connection->cache();
    // Must come before FindKey, because it drops the answers that a later write has made stale.
    // The result can be ignored here: without a counter nothing is cached and the lookup misses.
    cache.Refresh();
    if (const std::optional<std::string>* known = cache.FindKey(fold))
        return *known ? std::optional<Key>(Key(hive, **known)) : std::nullopt;
    Query find(*connection, Sql::FindKey);
    find.Bind(1, fold);
    int rc = find.Step();
    std::optional<std::string> stored;
    if (rc == SQLITE_ROW)
        stored = find.Text(1);
    // SQLITE_DONE means there is no such key, and that absence is cached as well, as an empty
    // optional. Any other code, such as SQLITE_BUSY, tells nothing about the key and must not be
    // remembered as missing.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        cache.PutKey(fold, stored);
    return stored ? std::optional<Key>(Key(hive, std::move(*stored))) : std::nullopt;
}

std::optional<Key> Key::Create(Hive hive, std::string_view path)
{
    // An existing key is answered without a write. If another process creates the key after this
    // look, the write below still succeeds, since CreateKeyNow accepts parts that are already
    // there.
    if (auto existing = Open(hive, path))
        return existing;
    std::string created;
    if (!detail::Write(WriteOp::CreateKey(hive, path), &created))
        return std::nullopt;
    return Key(hive, created);
}

std::optional<Value> Key::Get(std::string_view name) const
{
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return std::nullopt;
    std::string keyFold = FoldName(path_);
    std::string nameFold = FoldName(name);
    // The outer optional tells whether a waiting change decides the answer, the inner one what the
    // answer is. An outer value that holds nothing therefore means "missing" and ends the lookup
    // without asking the database.
    if (std::optional<std::optional<Value>> pending = detail::PendingValue(hive_, keyFold, nameFold))
        return *pending;
    detail::ReadCache& cache = connection->cache();
    bool caching = cache.Refresh();
    // The id is built only when it can be used; without a counter both the cache lookup and the
    // store below are skipped.
    std::string id = caching ? detail::ReadCache::ValueId(keyFold, nameFold) : std::string();
    if (const std::optional<Value>* known = caching ? cache.FindValue(id) : nullptr)
        return *known;
    Query get(*connection, Sql::GetValue);
    get.Bind(1, keyFold).Bind(2, nameFold);
    int rc = get.Step();
    std::optional<Value> value;
    if (rc == SQLITE_ROW)
        value = get.ValueAt(0, 1);
    if (caching && (rc == SQLITE_ROW || rc == SQLITE_DONE))
        cache.PutValue(id, value);
    return value;
}

std::optional<std::string> Key::GetString(std::string_view name) const
{
    auto value = Get(name);
    // The type must match exactly and nothing is converted: an ExpandString answers nothing here,
    // though it is text too.
    if (!value || value->type != ValueType::String)
        return std::nullopt;
    return std::move(value->text);
}

std::optional<uint32_t> Key::GetDword(std::string_view name) const
{
    auto value = Get(name);
    if (!value || value->type != ValueType::Dword)
        return std::nullopt;
    return value->dword;
}

std::optional<std::vector<uint8_t>> Key::GetBinary(std::string_view name) const
{
    auto value = Get(name);
    if (!value || value->type != ValueType::Binary)
        return std::nullopt;
    return std::move(value->bytes);
}

bool Key::Set(std::string_view name, const Value& value)
{
    return detail::Write(WriteOp::SetValue(hive_, path_, name, value));
}

bool Key::SetString(std::string_view name, std::string_view text)
{
    Value value;
    value.type = ValueType::String;
    value.text = text;
    return Set(name, value);
}

bool Key::SetDword(std::string_view name, uint32_t number)
{
    Value value;
    value.type = ValueType::Dword;
    value.dword = number;
    return Set(name, value);
}

bool Key::SetBinary(std::string_view name, const std::vector<uint8_t>& bytes)
{
    Value value;
    value.type = ValueType::Binary;
    value.bytes = bytes;
    return Set(name, value);
}

bool Key::DeleteValue(std::string_view name) { return detail::Write(WriteOp::DeleteValue(hive_, path_, name)); }

std::vector<std::string> Key::SubKeys() const
{
    std::vector<std::string> names;
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return names;
    const std::string fold = FoldName(path_);
    {
        // The inner block destroys the query before the merge, so the statement is not left open
        // in the middle of its rows.
        Query list(*connection, Sql::SubKeys);
        list.Bind(1, fold);
        while (list.Step() == SQLITE_ROW)
            names.emplace_back(detail::LastComponent(list.Text(0)));
    }
    // Runs after the query because waiting changes are newer than the rows and have to win over
    // them.
    detail::MergePendingSubKeys(hive_, fold, names);
    return names;
}

std::vector<NamedValue> Key::Values() const
{
    std::vector<NamedValue> values;
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return values;
    const std::string fold = FoldName(path_);
    {
        Query list(*connection, Sql::Values);
        list.Bind(1, fold);
        while (list.Step() == SQLITE_ROW)
            values.push_back({list.Text(0), list.ValueAt(1, 2)});
    }
    detail::MergePendingValues(hive_, fold, values);
    return values;
}

Key Key::OpenChild(std::string_view name) const
{
    std::string child = NormalizePath(name);
    // The root has the empty path, and joining would put a backslash in front. Child "A\B" gives
    // "A\B" on the root and "Software\A\B" on "Software", so a name may span several levels.
    if (path_.empty())
        return Key(hive_, child);
    if (child.empty())
        return *this;
    return Key(hive_, path_ + '\\' + child);
}

bool KeyExists(Hive hive, std::string_view path) { return Key::Open(hive, path).has_value(); }

bool DeleteKeyTree(Hive hive, std::string_view path)
{
    WriteOp op = WriteOp::DeleteTree(hive, path);
    // Tested on the normalized path, so that a path which normalizes to nothing counts as the root
    // too.
    if (op.keyFold.empty())
        return false;  // the hive's root stays
    return detail::Write(op);
}

}  // namespace platform::reg
