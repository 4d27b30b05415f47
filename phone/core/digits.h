#pragma once
// Numbers and dialing codes as stored and dialled: digits only.
#include <string>
#include <string_view>

// Every character that is not 0 to 9 removed.
std::string KeepDigits(std::string_view text);
