#pragma once
// Key paths as stored: components joined by single backslashes, and the case-folded form that
// lookups compare.
#include <string>
#include <string_view>
#include <vector>

namespace platform::reg::detail {

// The components of a backslash path; doubled, leading and trailing backslashes are ignored.
std::vector<std::string_view> SplitPath(std::string_view path);
// The path with single backslashes between its components ("" for the hive's root).
std::string NormalizePath(std::string_view path);
// Case-folded name or path for comparisons: ASCII, Latin-1 and basic Cyrillic letters.
std::string FoldName(std::string_view name);
// The last component of a normalized path.
std::string_view LastComponent(std::string_view normalizedPath);

}  // namespace platform::reg::detail
