/*
 * Keeps settings as registry values of the current user, one key per section below the application
 * key. Each call builds its path with SectionPath and opens the key afresh, so nothing is held
 * between calls. Reads only open keys, while writes create them. WriteProtected and ReadProtected
 * add the conversion of secrets on top of that.
 */
#include "core/settings_store.h"

#include <cstdlib>
#include <optional>

#include "core/legacy_pin.h"
#include "protect/protect.h"
#include "registry/registry.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;

std::string SectionPath(std::string_view section)
{
    // "Network\Proxy" gives "Software\Zephlin\Pelmora\Network\Proxy"; an empty section names the
    // application key itself.
    std::string path = SettingsStore::kApplicationKey;
    if (!section.empty()) {
        path += '\\';
        path += section;
    }
    return path;
}

std::optional<Key> OpenSection(std::string_view section)
{
    return Key::Open(Hive::CurrentUser, SectionPath(section));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

int32_t SettingsStore::GetInt(std::string_view section, std::string_view entry, int32_t defaultValue)
{
    auto key = OpenSection(section);
    if (!key)
        return defaultValue;
    auto value = key->GetDword(entry);
    // Undoes the cast in WriteInt: -1 is stored as 4294967295 and comes back as -1.
    return value ? static_cast<int32_t>(*value) : defaultValue;
}

std::string SettingsStore::GetString(std::string_view section, std::string_view entry,
                                     std::string_view defaultValue)
{
    auto key = OpenSection(section);
    if (!key)
        return std::string(defaultValue);
    auto value = key->GetString(entry);
    return value ? *value : std::string(defaultValue);
}

void SettingsStore::WriteInt(std::string_view section, std::string_view entry, int32_t value)
{
    if (auto key = Key::Create(Hive::CurrentUser, SectionPath(section)))
        key->SetDword(entry, static_cast<uint32_t>(value));
}

void SettingsStore::WriteString(std::string_view section, std::string_view entry, std::string_view text)
{
    if (auto key = Key::Create(Hive::CurrentUser, SectionPath(section)))
        key->SetString(entry, text);
}

void SettingsStore::WriteProtected(std::string_view section, std::string_view entry, std::string_view secret)
{
    // An empty secret holds nothing to protect; it must still replace a stored one.
    if (secret.empty()) {
        WriteString(section, entry, "");
        return;
    }
    // Without protection the secret is not stored: never in clear text, and no earlier secret
    // stays behind in its place.
    auto text = platform::protect::Protect(secret);
    WriteString(section, entry, text ? *text : std::string());
}

std::string SettingsStore::ReadProtected(std::string_view section, std::string_view entry)
{
    auto key = OpenSection(section);
    if (!key)
        return {};
    auto stored = key->GetString(entry);
    if (!stored || stored->empty())
        return {};
    // Tested before the earlier forms: a protected text that cannot be unprotected ends as empty
    // here and is not tried as a legacy one. Reading does not convert an earlier form; the stored
    // text stays until the next WriteProtected.
    if (platform::protect::IsProtectedForm(*stored))
        return platform::protect::Unprotect(*stored).value_or(std::string());
    // Earlier installations: the PIN in the machine-keyed hex form, the proxy password in clear.
    if (EqualsNoCase(section, "Account") && EqualsNoCase(entry, "Number"))
        return DecodeLegacyPin(*stored, std::to_string(platform::protect::RootVolumeSerial()))
            .value_or(std::string());
    if (EqualsNoCase(section, "Network\\Proxy") && EqualsNoCase(entry, "Password"))
        return *stored;
    // For other entries an unprotected text counts as missing and is not handed out as a secret.
    return {};
}
