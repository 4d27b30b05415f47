/*
 * Keeps the recent calls in a fixed array with the newest at index 0, moves them to and from the
 * settings, and maps menu commands to their numbers. A new call is pushed with a zero time, which
 * SetNewestCallTime later replaces.
 */
#include "core/call_list.h"

#include "core/settings_store.h"

namespace {

constexpr const char* kSection = "Call List";

std::string NumberEntry(int i) { return "Nu" + std::to_string(i); }
std::string TimeEntry(int i) { return "Tu" + std::to_string(i); }

}  // namespace

void LoadCallList(CallList& list)
{
    // Assumes a full list; the first empty number lowers the count to its index.
    list.count = CallList::kSize;
    for (int i = 0; i < CallList::kSize; ++i) {
        list.numbers[i] = SettingsStore::GetString(kSection, NumberEntry(i), "");
        list.times[i] = SettingsStore::GetString(kSection, TimeEntry(i), "");
        if (list.numbers[i].empty()) {
            list.count = i;
            break;
        }
    }
    // What follows the first empty number is not part of the list; it is overwritten at close.
    for (int i = list.count + 1; i < CallList::kSize; ++i) {
        list.numbers[i].clear();
        list.times[i].clear();
    }
}

void SaveCallList(const CallList& list)
{
    // Writing the empty entries too overwrites numbers stored by an earlier run.
    for (int i = 0; i < CallList::kSize; ++i) {
        SettingsStore::WriteString(kSection, NumberEntry(i), list.numbers[i]);
        SettingsStore::WriteString(kSection, TimeEntry(i), list.times[i]);
    }
}

void ClearCallList(CallList& list)
{
    list = CallList{};
}

void PushCallListEntry(CallList& list, const std::string& number)
{
    // Goes from the oldest down, so each entry is moved on before it is overwritten; the tenth
    // drops out.
    for (int i = CallList::kSize - 1; i > 0; --i) {
        list.numbers[i] = std::move(list.numbers[i - 1]);
        list.times[i] = std::move(list.times[i - 1]);
    }
    list.numbers[0] = number;
    list.times[0] = "00:00:00";
    if (list.count < CallList::kSize)
        ++list.count;
}

void SetNewestCallTime(CallList& list, const std::string& text)
{
    list.times[0] = text;
}

std::optional<std::string> NumberForCallListCommand(const CallList& list, uint32_t command)
{
    // With an empty list this gives an empty string, which is distinct from nothing.
    if (command == kCommandRedial)
        return list.numbers[0];
    // Command 32783 gives 32783 - 32780 = 3, the fourth newest number.
    if (command >= kCommandCallListFirst && command < kCommandCallListFirst + CallList::kSize)
        return list.numbers[command - kCommandCallListFirst];
    return std::nullopt;
}
