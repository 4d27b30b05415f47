/*
 * Keeps one connection's lookups in memory until a shared change counter moves. Refresh has to run
 * before the Find calls, because it alone compares the counter and drops old answers; NoteWrite
 * moves the counter and so empties the caches at their next Refresh.
 */
#include "registry/read_cache.h"

namespace platform::reg::detail {
namespace {
// Bounds the memory a thread that walks a large hive can hold.
constexpr size_t kMaxEntries = 4096;
}

bool ReadCache::Refresh()
{
    if (!counter_)
        return false;
    uint64_t now = counter_->Load();
    if (!valid_ || now != seen_) {
        keys_.clear();
        values_.clear();
        seen_ = now;
        valid_ = true;
    }
    return true;
}

void ReadCache::NoteWrite()
{
    if (counter_)
        counter_->Bump();
}

// A null pointer means not cached; a pointer to nullopt is a cached answer without a path.
const std::optional<std::string>* ReadCache::FindKey(const std::string& fold) const
{
    auto found = keys_.find(fold);
    return found == keys_.end() ? nullptr : &found->second;
}

void ReadCache::PutKey(const std::string& fold, std::optional<std::string> path)
{
    if (!valid_)
        return;
    if (keys_.size() >= kMaxEntries)
        keys_.clear();
    keys_[fold] = std::move(path);
}

std::string ReadCache::ValueId(std::string_view keyFold, std::string_view nameFold)
{
    // The length prefix keeps every (key, name) pair distinct whatever characters they hold.
    std::string id = std::to_string(keyFold.size());
    // Key ab with name c gives 2:abc, key a with name bc gives 1:abc.
    id += ':';
    id += keyFold;
    id += nameFold;
    return id;
}

const std::optional<Value>* ReadCache::FindValue(const std::string& id) const
{
    auto found = values_.find(id);
    return found == values_.end() ? nullptr : &found->second;
}

void ReadCache::PutValue(const std::string& id, std::optional<Value> value)
{
    if (!valid_)
        return;
    if (values_.size() >= kMaxEntries)
        values_.clear();
    values_[id] = std::move(value);
}

}  // namespace platform::reg::detail
