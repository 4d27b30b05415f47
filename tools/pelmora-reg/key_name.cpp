/*
 * Converts between the key names users type and a hive plus a path. Parsing skips leading
 * backslashes, matches the text before the next one against the hive names and normalizes the
 * rest; formatting uses the long hive name.
 */
#include "key_name.h"

#include <strings.h>

#include "registry/key_path.h"

namespace pelmora_reg {
namespace {

bool SameNoCase(std::string_view a, const char* b)
{
    // The view need not end in NUL, so the lengths are compared first; this also refuses "HKCUX".
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

std::optional<FullKeyName> ParseFullKeyName(std::string_view name)
{
    while (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    size_t slash = name.find('\\');
    std::string_view hiveName = name.substr(0, slash);
    // npos + 1 wraps to 0, so without this case "HKCU" would become its own path.
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    FullKeyName parsed;
    if (SameNoCase(hiveName, "HKCU") || SameNoCase(hiveName, "HKEY_CURRENT_USER"))
        parsed.hive = platform::reg::Hive::CurrentUser;
    else if (SameNoCase(hiveName, "HKLM") || SameNoCase(hiveName, "HKEY_LOCAL_MACHINE"))
        parsed.hive = platform::reg::Hive::LocalMachine;
    else
        return std::nullopt;
    parsed.path = platform::reg::detail::NormalizePath(rest);
    return parsed;
}

std::string FormatFullKeyName(platform::reg::Hive hive, std::string_view path)
{
    std::string name = hive == platform::reg::Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!path.empty()) {
        name += '\\';
        name += path;
    }
    return name;
}

}  // namespace pelmora_reg
