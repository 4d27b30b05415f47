#pragma once
// Writes of a program that must not wait for another process's write lock (see
// DeferWritesWhenLocked in registry.h): a change that finds the hive locked is kept in order in
// memory, answered to every read of this process at once, and written by a thread of its own
// as soon as the lock is free.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/write_ops.h"

namespace platform::reg::detail {

// Makes the change, at once or (in a deferring process, when the hive is locked or earlier
// changes still wait) later; false when there is nothing to change or it cannot be made.
// createdPath receives the path of a created key.
bool Write(const WriteOp& op, std::string* createdPath = nullptr);

// What the waiting changes say of a value: nothing when none touches it, else the value as they
// leave it (nullopt: deleted).
std::optional<std::optional<Value>> PendingValue(Hive hive, std::string_view keyFold, std::string_view nameFold);
// The same for a key: nothing when none touches it, else its path (nullopt: deleted).
std::optional<std::optional<std::string>> PendingKey(Hive hive, std::string_view keyFold);
// Applies the waiting changes to a key's values or subkey names as read from the database.
void MergePendingValues(Hive hive, std::string_view keyFold, std::vector<NamedValue>& values);
void MergePendingSubKeys(Hive hive, std::string_view keyFold, std::vector<std::string>& names);

}  // namespace platform::reg::detail
