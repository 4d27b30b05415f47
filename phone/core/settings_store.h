#pragma once
// Section/entry access to the application key HKCU\Software\Zephlin\Pelmora. A section may hold a
// backslash ("Network\\Proxy") and then names a key two levels down. Reads fall back to the
// caller's default; writes create missing keys and fail silently.
#include <cstdint>
#include <string>
#include <string_view>

class SettingsStore {
public:
    static constexpr const char* kApplicationKey = "Software\\Zephlin\\Pelmora";

    static int32_t GetInt(std::string_view section, std::string_view entry, int32_t defaultValue);
    static std::string GetString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue);
    static void WriteInt(std::string_view section, std::string_view entry, int32_t value);
    static void WriteString(std::string_view section, std::string_view entry, std::string_view text);

    // Only for Account\Number and Network\Proxy\Password: never stored in clear text.
    static void WriteProtected(std::string_view section, std::string_view entry, std::string_view secret);
    // Empty when missing or when it cannot be unprotected; the earlier stored forms are accepted.
    static std::string ReadProtected(std::string_view section, std::string_view entry);
};
