/*
 * Reads a key's speed-dial entry from the settings, splits it into number and name, and builds the
 * key's tooltip from the result.
 */
#include "window/speed_dial.h"

#include "core/settings_store.h"
#include "resources/string_table.h"

namespace {
constexpr const char* kSection = "AddIns\\Speed Dial Manager";
constexpr size_t kMaxValueBytes = 1024;
constexpr uint32_t kSpeedDialTipString = 4000;  // "Speed dial - "
}  // namespace

SpeedDialEntry LookUpSpeedDial(int keyIndex) {
    std::string value = SettingsStore::GetString(kSection, "Nu" + std::to_string(keyIndex), "");
    if (value.size() > kMaxValueBytes) value.resize(kMaxValueBytes);
    SpeedDialEntry entry;
    const auto semicolon = value.find(';');
    // "555;Office;2" gives number "555" and name "Office;2". Without a semicolon the whole value
    // is the number; ";Office" has an empty number and counts as not found.
    entry.number = value.substr(0, semicolon);
    if (semicolon != std::string::npos) entry.name = value.substr(semicolon + 1);
    entry.found = !entry.number.empty();
    return entry;
}

std::string SpeedDialTip(const SpeedDialEntry& entry) {
    if (!entry.found) return {};
    return LoadString(kSpeedDialTipString) + (entry.name.empty() ? entry.number : entry.name);
}
