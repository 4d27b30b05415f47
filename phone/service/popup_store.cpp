/*
 * Holds pop-up records in memory, loads and saves them through the settings, and picks the one to
 * show next. Times are compared on the server's clock: SetClock stores a server and a local time
 * taken together, and ServerNow moves the local time onto that scale. DuePopup only selects; the
 * caller has to follow with MarkShown for the showing to count, and with Save for it to outlast
 * the run.
 */
#include "service/popup_store.h"

#include "core/settings_store.h"
#include "registry/registry.h"

namespace {

using platform::reg::Hive;

std::string PopupsKey() { return std::string(SettingsStore::kApplicationKey) + "\\Popups"; }

// Converts calendar values to the offsets that tm expects (month from 0, year from 1900). A dst of
// 0 reads the time as standard time, while -1 lets mktime decide whether daylight saving applies
// on that date. A failed conversion gives 0, which DuePopup treats as an unset clock.
int32_t MakeTime(int day, int month, int year, int hour, int minute, int second, int dst)
{
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = dst;
    const std::time_t value = std::mktime(&t);
    return value == static_cast<std::time_t>(-1) ? 0 : static_cast<int32_t>(value);
}

}  // namespace

int32_t LocalStandardTime(int day, int month, int year, int hour, int minute, int second)
{
    return MakeTime(day, month, year, hour, minute, second, 0);
}

int32_t EndOfLocalDay(int day, int month, int year) { return MakeTime(day, month, year, 23, 59, 0, -1); }

void PopupStore::Load()
{
    std::lock_guard lock(mutex_);
    serverTime_ = SettingsStore::GetInt("Popups", "ServerTime", 0);
    localTime_ = SettingsStore::GetInt("Popups", "Localtime", 0);
    records_.clear();
    const auto key = platform::reg::Key::Open(Hive::CurrentUser, PopupsKey());
    if (!key) return;
    for (const std::string& name : key->SubKeys()) {
        const std::string section = "Popups\\" + name;
        records_.push_back(PopupRecord{name, SettingsStore::GetInt(section, "Expiry", 0),
                                       SettingsStore::GetInt(section, "Displayed", 0),
                                       SettingsStore::GetInt(section, "Control", 0),
                                       SettingsStore::GetInt(section, "Freq", 0), SettingsStore::GetInt(section, "cx", 300),
                                       SettingsStore::GetInt(section, "cy", 300)});
    }
}

void PopupStore::Save() const
{
    std::lock_guard lock(mutex_);
    SettingsStore::WriteInt("Popups", "ServerTime", serverTime_);
    SettingsStore::WriteInt("Popups", "Localtime", localTime_);
    for (const PopupRecord& r : records_) {
        const std::string section = "Popups\\" + r.name;
        SettingsStore::WriteInt(section, "Expiry", r.expiry);
        SettingsStore::WriteInt(section, "Displayed", r.displayed);
        SettingsStore::WriteInt(section, "Control", r.control);
        SettingsStore::WriteInt(section, "Freq", r.freq);
        SettingsStore::WriteInt(section, "cx", r.cx);
        SettingsStore::WriteInt(section, "cy", r.cy);
    }
}

void PopupStore::SetClock(int32_t serverTime, int32_t localTime)
{
    std::lock_guard lock(mutex_);
    serverTime_ = serverTime;
    localTime_ = localTime;
}

void PopupStore::Merge(const PopupRecord& record)
{
    std::lock_guard lock(mutex_);
    for (PopupRecord& r : records_)
        if (r.name == record.name) {
            // The time of the last showing survives a new fetch; otherwise a record with freq 0
            // would be due again after each one.
            const int32_t displayed = r.displayed;
            r = record;
            r.displayed = displayed;
            return;
        }
    if (records_.size() >= kMaxRecords) return;
    records_.push_back(record);
    records_.back().displayed = 0;
}

// With localTime_ 1000 and serverTime_ 1600, a localNow of 1300 gives 1900. It takes no lock
// because its callers already hold mutex_, which cannot be locked twice by one thread.
int32_t PopupStore::ServerNow(std::time_t localNow) const
{
    return static_cast<int32_t>(localNow - localTime_ + serverTime_);
}

std::optional<PopupRecord> PopupStore::DuePopup(int moment, std::time_t localNow)
{
    std::lock_guard lock(mutex_);
    if (serverTime_ == 0 || localTime_ == 0) return std::nullopt;
    const int64_t now = ServerNow(localNow);
    const PopupRecord* candidate = nullptr;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->expiry < now) {
            platform::reg::DeleteKeyTree(Hive::CurrentUser, PopupsKey() + "\\" + it->name);
            it = records_.erase(it);
            continue;
        }
        // The iterator moves on before the checks, so continue is enough to skip a record. A
        // candidate lies before the iterator, and a later erase moves just the elements from the
        // erased one on, so the pointer stays valid.
        const PopupRecord& r = *it++;
        if (r.control > 0 && r.control != moment) continue;
        // With freq 5 and displayed 1000, the record is due once now exceeds 1300. The sum is
        // formed in 64 bits so that a large freq cannot overflow.
        const bool due = r.freq == -1 || (r.freq == 0 && r.displayed == 0) ||
                         (r.freq > 0 && static_cast<int64_t>(r.displayed) + int64_t{r.freq} * 60 < now);
        if (due && (!candidate || candidate->displayed >= r.displayed)) candidate = &r;
    }
    if (!candidate) return std::nullopt;
    // Returned as a copy, since the record itself may change or go once the lock is released.
    return *candidate;
}

void PopupStore::MarkShown(const std::string& name, std::time_t localNow)
{
    std::lock_guard lock(mutex_);
    // Stored on the server's scale, as DuePopup compares it with the server's now. An unknown name
    // changes nothing.
    for (PopupRecord& r : records_)
        if (r.name == name) r.displayed = ServerNow(localNow);
}

std::vector<PopupRecord> PopupStore::Records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

int32_t PopupStore::ServerTime() const
{
    std::lock_guard lock(mutex_);
    return serverTime_;
}
