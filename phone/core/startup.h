#pragma once
// Start-up steps of the phone that touch the settings: the program path for the phone book, the
// user-interface language and the product title.
#include <functional>
#include <string>
#include <string_view>

// Writes Configuration\Path only where an installation made the Configuration key.
void RecordProgramPath(const std::string& programFile);

// Version\Language ("EN"); another code is loaded with loadPack and falls back to "EN" when that
// fails. Answers the language in use.
std::string ChooseLanguage(const std::function<bool(std::string_view code)>& loadPack);

// The product title from string 128 ("% Internet Telephone"): its first "%" becomes "Pelmora".
std::string ApplicationTitleFrom(std::string text);
