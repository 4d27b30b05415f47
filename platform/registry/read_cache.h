#pragma once
// One thread's answers to key and value lookups of a hive, kept while no process writes to it
// (the hive's change counter stands still). Settings are read far more often than written.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "registry/change_counter.h"
#include "registry/registry.h"

namespace platform::reg::detail {

class ReadCache {
public:
    explicit ReadCache(ChangeCounter* counter) : counter_(counter) {}

    // Forgets every answer when anyone wrote since the last call; false when there is no
    // counter to trust, and then nothing is cached.
    bool Refresh();
    void NoteWrite();
    // The counter's file epoch now (0 without a counter).
    uint64_t FileEpoch() const { return counter_ ? counter_->FileEpoch() : 0; }

    // The stored path of a key (by folded path), or nothing for a key known to be missing;
    // nullptr when not cached.
    const std::optional<std::string>* FindKey(const std::string& fold) const;
    void PutKey(const std::string& fold, std::optional<std::string> path);

    static std::string ValueId(std::string_view keyFold, std::string_view nameFold);
    const std::optional<Value>* FindValue(const std::string& id) const;
    void PutValue(const std::string& id, std::optional<Value> value);

private:
    ChangeCounter* counter_;
    bool valid_ = false;
    uint64_t seen_ = 0;
    std::unordered_map<std::string, std::optional<std::string>> keys_;
    std::unordered_map<std::string, std::optional<Value>> values_;
};

}  // namespace platform::reg::detail
