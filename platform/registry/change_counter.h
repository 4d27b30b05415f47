#pragma once
// A count of the writes made to one hive, shared by every process through a small mapped file
// beside the database: a cached read stays valid for as long as the count has not moved.
#include <cstdint>
#include <string>

namespace platform::reg::detail {

class ChangeCounter {
public:
    // The process-wide counter of the database at path; nullptr when it cannot be mapped (reads
    // then go to the database every time).
    static ChangeCounter* ForDatabase(const std::string& databasePath);

    uint64_t Load() const;
    // Called after every write, committed or not: a needless bump only costs a cache refill.
    void Bump();

    // Moves when the database file is replaced (a damaged one set aside): every connection to
    // the old file, in any process, must then be reopened.
    uint64_t FileEpoch() const;
    void BumpFileEpoch();

private:
    // Two counters side by side in the mapped file: changes, then file epoch.
    explicit ChangeCounter(uint64_t* shared) : shared_(shared) {}
    uint64_t* shared_;
};

}  // namespace platform::reg::detail
