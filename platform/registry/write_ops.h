#pragma once
// The four changes a hive takes (a value set or deleted, a key created, a key tree deleted) as
// data, so that a change can be run at once or kept and run later by the deferred writer.
#include <string>

#include "registry/registry.h"

namespace platform::reg::detail {

class HiveConnection;

struct WriteOp {
    enum class Kind { SetValue, DeleteValue, CreateKey, DeleteTree };
    Kind kind = Kind::SetValue;
    Hive hive = Hive::CurrentUser;
    std::string keyPath;  // normalized; for CreateKey the key to create
    std::string keyFold;
    std::string name;  // SetValue and DeleteValue
    std::string nameFold;
    Value value;  // SetValue

    static WriteOp SetValue(Hive hive, std::string_view keyPath, std::string_view name, const Value& value);
    static WriteOp DeleteValue(Hive hive, std::string_view keyPath, std::string_view name);
    static WriteOp CreateKey(Hive hive, std::string_view keyPath);
    static WriteOp DeleteTree(Hive hive, std::string_view keyPath);
};

// Runs the change once on the connection, in a transaction of its own (or a savepoint of the
// open batch). Answers SQLITE_DONE or SQLITE_OK when done, SQLITE_NOTFOUND when there was nothing
// to change (the key or value is missing), or the error met. createdPath receives the stored
// path of a created key.
int Apply(HiveConnection& connection, const WriteOp& op, std::string* createdPath);

// Whether treeFold is fold itself or one of its ancestors (the root "" covers every key).
bool Covers(std::string_view treeFold, std::string_view fold);

}  // namespace platform::reg::detail
