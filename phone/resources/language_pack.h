#pragma once
// The phone's language packs: file "Lang/Lang<code>.txt" beside the program, in the format of
// platform/lang/language_pack.h. In the phone's texts a "%" keeps its meaning (the product name).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lang/language_pack.h"

using LanguagePack = platform::lang::Pack;

// Parses a pack's contents; nothing on any error. `error`, when given, names the first fault.
std::optional<LanguagePack> ParseLanguagePack(std::string_view contents, std::string* error = nullptr);

// The pack in `file`; nothing when it cannot be read or is invalid.
std::optional<LanguagePack> ReadLanguagePack(const std::filesystem::path& file);

// `code` in upper case; nothing unless it is two letters or digits.
std::optional<std::string> NormalisedLanguageCode(std::string_view code);
// The pack file for `code` in `folder`; nothing when the code is not two letters or digits.
std::optional<std::filesystem::path> LanguagePackPath(const std::filesystem::path& folder,
                                                      std::string_view code);
// The folder "Lang" beside the running program.
std::filesystem::path LanguagePackFolder();
