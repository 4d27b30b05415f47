/*
 * Keeps speed-dial entries as single registry strings under the current user and tells the phone
 * program when one changes. Reading treats an absent key, an absent value and an overlong value
 * alike, as no entry. Saving joins number and comment, writes the value and only then notifies,
 * since the phone reads the entry back itself.
 */
#include "speeddial/speed_dial_store.h"

#include "registry/registry.h"
#include "speeddial/phone_link.h"
#include "speeddial/product_keys.h"

namespace speed_dial {

using platform::reg::Hive;
using platform::reg::Key;

namespace {
std::string ValueName(int index) { return "Nu" + std::to_string(index); }

std::optional<std::string> ReadFrom(const Key& key, int index) {
    std::optional<std::string> value = key.GetString(ValueName(index));
    // The extra byte is for the terminating null: 1023 bytes still fit, 1024 count as missing.
    if (value && value->size() + 1 > kReadBufferBytes) return std::nullopt;
    return value;
}
}  // namespace

std::string KeyLabel(int index) {
    if (index == 10) return "*";
    if (index == 11) return "#";
    return std::to_string(index);
}

bool IsUsed(std::string_view value) {
    size_t semicolon = value.find(';');
    // "5551;" is used, while ";Ann" and "5551" are both free.
    return semicolon != std::string_view::npos && semicolon > 0;
}

Entry Split(std::string_view value) {
    size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos) return {std::string(value), {}};
    // Only the first semicolon separates: "5551;Ann;home" gives number "5551" and comment
    // "Ann;home".
    return {std::string(value.substr(0, semicolon)), std::string(value.substr(semicolon + 1))};
}

std::optional<std::string> ReadEntry(int index) {
    std::optional<Key> key = Key::Open(Hive::CurrentUser, product_keys::kSpeedDial);
    return key ? ReadFrom(*key, index) : std::nullopt;
}

int FirstFreeEntry() {
    std::optional<Key> key = Key::Open(Hive::CurrentUser, product_keys::kSpeedDial);
    if (!key) return 0;
    for (int index = 0; index < kEntryCount; ++index) {
        std::optional<std::string> value = ReadFrom(*key, index);
        if (!value || !IsUsed(*value)) return index;
    }
    return -1;
}

bool SaveEntry(int index, std::string_view number, std::string_view comment) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kSpeedDial);
    std::string value = std::string(number) + ";" + std::string(comment);
    if (!key || !key->SetString(ValueName(index), value)) return false;
    // The result is ignored on purpose of the return value: true means the entry was written, even
    // when no phone is running.
    NotifyPhone(index);
    return true;
}

bool NotifyPhone(int index) {
    platform::ipc::WindowHandle phone = phone_link::FindPhone();
    if (!phone || !phone_link::WriteHandoverNumber("")) return false;
    // The phone reads the entry when told; the window is raised at once, as the user expects.
    phone_link::SendWhenWritten(phone, phone_link::kWmPhoneSpeedDialChanged, uint64_t(index));
    phone_link::BringToFront(phone);
    return true;
}

}  // namespace speed_dial
