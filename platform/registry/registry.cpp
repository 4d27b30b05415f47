#include "registry/registry.h"

#include "registry/hive_connection.h"
#include "registry/key_path.h"

namespace platform::reg {

using detail::FoldName;
using detail::HiveConnection;
using detail::NormalizePath;
using detail::Query;
using detail::Sql;

namespace {

// Paths strictly below a folded path lie in ["path\", "path]"): ']' follows '\' in byte order.
struct SubtreeBounds {
    std::string low;
    std::string high;
};

SubtreeBounds BoundsBelow(const std::string& fold) { return {fold + '\\', fold + ']'}; }

}  // namespace

std::optional<Key> Key::Open(Hive hive, std::string_view path)
{
    HiveConnection* connection = HiveConnection::ForThisThread(hive);
    if (!connection)
        return std::nullopt;
    detail::ReadCache& cache = connection->cache();
    cache.Refresh();
    std::string fold = FoldName(NormalizePath(path));
    if (const std::optional<std::string>* known = cache.FindKey(fold))
        return *known ? std::optional<Key>(Key(hive, **known)) : std::nullopt;
    Query find(*connection, Sql::FindKey);
    find.Bind(1, fold);
    int rc = find.Step();
    std::optional<std::string> stored;
    if (rc == SQLITE_ROW)
        stored = find.Text(1);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        cache.PutKey(fold, stored);
    return stored ? std::optional<Key>(Key(hive, std::move(*stored))) : std::nullopt;
}

std::optional<Key> Key::Create(Hive hive, std::string_view path)
{
    if (auto existing = Open(hive, path))
        return existing;
    std::vector<std::string_view> parts = detail::SplitPath(path);
    std::string created;
    bool done = detail::RunWrite(hive, [&](HiveConnection& connection) {
        detail::Transaction transaction(connection);
        if (transaction.rc() != SQLITE_DONE)
            return transaction.rc();
        int64_t parent = 0;
        std::string parentPath;
        std::string fold;
        for (std::string_view part : parts) {
            if (!fold.empty())
                fold += '\\';
            fold += FoldName(part);
            std::string childPath = parentPath.empty() ? std::string(part) : parentPath + '\\' + std::string(part);
            Query find(connection, Sql::FindKey);
            find.Bind(1, fold);
            int rc = find.Step();
            if (rc == SQLITE_ROW) {
                parent = find.Int(0);
                parentPath = find.Text(1);
                continue;
            }
            if (rc != SQLITE_DONE)
                return rc;
            Query insert(connection, Sql::InsertKey);
            insert.Bind(1, parent).Bind(2, fold).Bind(3, childPath);
            rc = insert.Step();
            if (rc != SQLITE_DONE)
                return rc;
            parent = sqlite3_last_insert_rowid(connection.handle());
            parentPath = std::move(childPath);
        }
        created = parentPath;
        return transaction.Commit();
    });
    if (!done)
        return std::nullopt;
    return Key(hive, created);
}

std::optional<Value> Key::Get(std::string_view name) const
{
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return std::nullopt;
    detail::ReadCache& cache = connection->cache();
    bool caching = cache.Refresh();
    std::string keyFold = FoldName(path_);
    std::string nameFold = FoldName(name);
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
    std::string keyFold = FoldName(path_);
    std::string nameFold = FoldName(name);
    return detail::RunWrite(hive_, [&](HiveConnection& connection) {
        Query set(connection, Sql::SetValue);
        set.Bind(1, keyFold).Bind(2, nameFold).Bind(3, name);
        set.Bind(4, static_cast<int64_t>(value.type)).BindValue(5, value);
        int rc = set.Step();
        // No row inserted means the key itself is gone.
        if (rc == SQLITE_DONE && sqlite3_changes(connection.handle()) == 0)
            return SQLITE_NOTFOUND;
        return rc;
    });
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

bool Key::DeleteValue(std::string_view name)
{
    std::string keyFold = FoldName(path_);
    std::string nameFold = FoldName(name);
    return detail::RunWrite(hive_, [&](HiveConnection& connection) {
        Query erase(connection, Sql::DeleteValue);
        erase.Bind(1, keyFold).Bind(2, nameFold);
        int rc = erase.Step();
        if (rc == SQLITE_DONE && sqlite3_changes(connection.handle()) == 0)
            return SQLITE_NOTFOUND;
        return rc;
    });
}

std::vector<std::string> Key::SubKeys() const
{
    std::vector<std::string> names;
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return names;
    Query list(*connection, Sql::SubKeys);
    list.Bind(1, FoldName(path_));
    while (list.Step() == SQLITE_ROW)
        names.emplace_back(detail::LastComponent(list.Text(0)));
    return names;
}

std::vector<NamedValue> Key::Values() const
{
    std::vector<NamedValue> values;
    HiveConnection* connection = HiveConnection::ForThisThread(hive_);
    if (!connection)
        return values;
    Query list(*connection, Sql::Values);
    list.Bind(1, FoldName(path_));
    while (list.Step() == SQLITE_ROW)
        values.push_back({list.Text(0), list.ValueAt(1, 2)});
    return values;
}

Key Key::OpenChild(std::string_view name) const
{
    std::string child = NormalizePath(name);
    if (path_.empty())
        return Key(hive_, child);
    if (child.empty())
        return *this;
    return Key(hive_, path_ + '\\' + child);
}

bool KeyExists(Hive hive, std::string_view path) { return Key::Open(hive, path).has_value(); }

bool DeleteKeyTree(Hive hive, std::string_view path)
{
    std::string fold = FoldName(NormalizePath(path));
    if (fold.empty())
        return false;  // the hive's root stays
    SubtreeBounds below = BoundsBelow(fold);
    return detail::RunWrite(hive, [&](HiveConnection& connection) {
        detail::Transaction transaction(connection);
        if (transaction.rc() != SQLITE_DONE)
            return transaction.rc();
        Query values(connection, Sql::DeleteTreeValues);
        values.Bind(1, fold).Bind(2, below.low).Bind(3, below.high);
        int rc = values.Step();
        if (rc != SQLITE_DONE)
            return rc;
        Query keys(connection, Sql::DeleteTreeKeys);
        keys.Bind(1, fold).Bind(2, below.low).Bind(3, below.high);
        rc = keys.Step();
        if (rc != SQLITE_DONE)
            return rc;
        if (sqlite3_changes(connection.handle()) == 0)
            return SQLITE_NOTFOUND;
        return transaction.Commit();
    });
}

}  // namespace platform::reg
