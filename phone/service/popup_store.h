#pragma once
// The pop-up messages the service asked the phone to show, in load order, with the server clock
// of the last fetch. Kept in section Popups between runs. The fetch merges records on its worker
// thread while the window thread picks and removes them, so every access holds the store's lock.
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct PopupRecord {
    std::string name;    // a full http(s) address or a path on the web server; the record's key
    int32_t expiry = 0;  // 23:59:00 local time of the last valid day
    int32_t displayed = 0;
    int32_t control = 0;  // 1 after a fetch, 2 before a call, 3 after a call; <= 0 any
    int32_t freq = 0;     // minutes between showings; 0 once; -1 every opportunity
    int32_t cx = 300;
    int32_t cy = 300;
};

class PopupStore {
public:
    // Far above what a service offers; keeps a hostile answer from growing the store without end.
    static constexpr size_t kMaxRecords = 256;

    void Load();
    void Save() const;

    // From a fetch: the server's local date and time, and one entry per POPUP= tag.
    void SetClock(int32_t serverTime, int32_t localTime);
    // Replaces the record of that name (keeping Displayed) or appends a new one (up to kMaxRecords).
    void Merge(const PopupRecord& record);

    // The due record for moment, least recently shown first (the later one among equals);
    // removes expired records and their settings on the way. Nothing while the clock is unset.
    std::optional<PopupRecord> DuePopup(int moment, std::time_t localNow);
    // Marks a record shown at the server's now.
    void MarkShown(const std::string& name, std::time_t localNow);

    std::vector<PopupRecord> Records() const;
    int32_t ServerTime() const;

private:
    int32_t ServerNow(std::time_t localNow) const;
    mutable std::mutex mutex_;
    std::vector<PopupRecord> records_;
    int32_t serverTime_ = 0;
    int32_t localTime_ = 0;
};

// Seconds since 1970 of a local date and time read as standard time (no daylight saving).
int32_t LocalStandardTime(int day, int month, int year, int hour, int minute, int second);
// Seconds since 1970 of 23:59:00 local time of that day.
int32_t EndOfLocalDay(int day, int month, int year);
