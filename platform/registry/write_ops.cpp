/*
 * Builds changes as data and runs them on a hive's connection. The factories share Make, which
 * normalizes and folds the path once, so a change kept for later carries everything it needs.
 * Apply picks the function for the kind; setting and deleting a value take one statement, while
 * creating a key and deleting a tree take several and wrap them in a Transaction. Results are
 * SQLite codes, with SQLITE_NOTFOUND for a change that met nothing to change.
 */
#include "registry/write_ops.h"

#include "registry/hive_connection.h"
#include "registry/key_path.h"

namespace platform::reg::detail {
namespace {

int SetValueNow(HiveConnection& connection, const WriteOp& op)
{
    Query set(connection, Sql::SetValue);
    set.Bind(1, op.keyFold).Bind(2, op.nameFold).Bind(3, op.name);
    // The type is stored as its plain number, so one from an imported file that ValueType does not
    // name is kept too.
    set.Bind(4, static_cast<int64_t>(op.value.type)).BindValue(5, op.value);
    int rc = set.Step();
    // No row inserted means the key itself is gone.
    if (rc == SQLITE_DONE && sqlite3_changes(connection.handle()) == 0)
        return SQLITE_NOTFOUND;
    return rc;
}

int DeleteValueNow(HiveConnection& connection, const WriteOp& op)
{
    Query erase(connection, Sql::DeleteValue);
    erase.Bind(1, op.keyFold).Bind(2, op.nameFold);
    int rc = erase.Step();
    // A DELETE that matches no row also ends in SQLITE_DONE, so only the change count tells the
    // two apart. It belongs to the connection's latest change, so no other write may come in
    // between.
    if (rc == SQLITE_DONE && sqlite3_changes(connection.handle()) == 0)
        return SQLITE_NOTFOUND;
    return rc;
}

int CreateKeyNow(HiveConnection& connection, const WriteOp& op, std::string* createdPath)
{
    Transaction transaction(connection);
    if (transaction.rc() != SQLITE_DONE)
        return transaction.rc();
    // Keys at the top level are inserted with parent 0.
    int64_t parent = 0;
    std::string parentPath;
    std::string fold;
    for (std::string_view part : SplitPath(op.keyPath)) {
        if (!fold.empty())
            fold += '\\';
        fold += FoldName(part);
        std::string childPath = parentPath.empty() ? std::string(part) : parentPath + '\\' + std::string(part);
        Query find(connection, Sql::FindKey);
        find.Bind(1, fold);
        int rc = find.Step();
        if (rc == SQLITE_ROW) {
            parent = find.Int(0);
            // Goes on from the stored spelling, not the requested one: with "Software" present,
            // creating "software\App" stores "Software\App".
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
        // Read right after the insert, as the next insert on this connection replaces it; it
        // becomes the parent of the following part.
        parent = sqlite3_last_insert_rowid(connection.handle());
        parentPath = std::move(childPath);
    }
    if (createdPath)
        *createdPath = parentPath;
    return transaction.Commit();
}

int DeleteTreeNow(HiveConnection& connection, const WriteOp& op)
{
    // Paths strictly below a folded path lie in ["path\", "path]"): ']' follows '\' in byte order.
    const std::string low = op.keyFold + '\\';
    // For the key "7" the bounds are "7\" and "7]": "7\2" lies between them, while its neighbours
    // "7-2" and "7_2" sort before and after.
    const std::string high = op.keyFold + ']';
    Transaction transaction(connection);
    if (transaction.rc() != SQLITE_DONE)
        return transaction.rc();
    Query values(connection, Sql::DeleteTreeValues);
    values.Bind(1, op.keyFold).Bind(2, low).Bind(3, high);
    int rc = values.Step();
    if (rc != SQLITE_DONE)
        return rc;
    Query keys(connection, Sql::DeleteTreeKeys);
    keys.Bind(1, op.keyFold).Bind(2, low).Bind(3, high);
    rc = keys.Step();
    if (rc != SQLITE_DONE)
        return rc;
    // Counts the keys just deleted, not the values before them, so a tree without values still
    // counts as found.
    if (sqlite3_changes(connection.handle()) == 0)
        return SQLITE_NOTFOUND;
    return transaction.Commit();
}

WriteOp Make(WriteOp::Kind kind, Hive hive, std::string_view keyPath)
{
    WriteOp op;
    op.kind = kind;
    op.hive = hive;
    op.keyPath = NormalizePath(keyPath);
    op.keyFold = FoldName(op.keyPath);
    return op;
}

}  // namespace

WriteOp WriteOp::SetValue(Hive hive, std::string_view keyPath, std::string_view name, const Value& value)
{
    WriteOp op = Make(Kind::SetValue, hive, keyPath);
    op.name = name;
    op.nameFold = FoldName(name);
    op.value = value;
    return op;
}

WriteOp WriteOp::DeleteValue(Hive hive, std::string_view keyPath, std::string_view name)
{
    WriteOp op = Make(Kind::DeleteValue, hive, keyPath);
    op.name = name;
    op.nameFold = FoldName(name);
    return op;
}

WriteOp WriteOp::CreateKey(Hive hive, std::string_view keyPath) { return Make(Kind::CreateKey, hive, keyPath); }

WriteOp WriteOp::DeleteTree(Hive hive, std::string_view keyPath) { return Make(Kind::DeleteTree, hive, keyPath); }

int Apply(HiveConnection& connection, const WriteOp& op, std::string* createdPath)
{
    switch (op.kind) {
    case WriteOp::Kind::SetValue:
        return SetValueNow(connection, op);
    case WriteOp::Kind::DeleteValue:
        return DeleteValueNow(connection, op);
    case WriteOp::Kind::CreateKey:
        return CreateKeyNow(connection, op, createdPath);
    case WriteOp::Kind::DeleteTree:
        return DeleteTreeNow(connection, op);
    }
    // Reached only when kind holds a number outside the enum.
    return SQLITE_ERROR;
}

bool Covers(std::string_view treeFold, std::string_view fold)
{
    if (treeFold.empty())
        return true;
    // The character after the prefix must be a backslash, so "a" covers "a" and "a\b" but not
    // "ab". The size is compared first because equal lengths leave no character to look at.
    return fold.starts_with(treeFold) && (fold.size() == treeFold.size() || fold[treeFold.size()] == '\\');
}

}  // namespace platform::reg::detail
