#pragma once
// Full key names as users write them: a hive (HKCU, HKLM, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// any case) followed by the path inside it.
#include <optional>
#include <string>
#include <string_view>

#include "registry/registry.h"

namespace pelmora_reg {

struct FullKeyName {
    platform::reg::Hive hive;
    std::string path;  // normalized; empty for the hive's root
};

// Nothing when the name does not start with a known hive.
std::optional<FullKeyName> ParseFullKeyName(std::string_view name);
// "HKEY_CURRENT_USER\path" (or the hive alone for its root), as .reg files write it.
std::string FormatFullKeyName(platform::reg::Hive hive, std::string_view path);

}  // namespace pelmora_reg
