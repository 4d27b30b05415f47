#pragma once
// The spoken prompt the gateway plays into answered calls, made with espeak-ng and sox.
#include <string>

namespace up {

// Writes an 8 kHz mono 16-bit WAV to path unless one is there already. False, with the reason
// in *error, when a tool is missing or fails (the gateway then plays silence). The tools' own
// output goes to logFile.
bool EnsurePrompt(const std::string& path, const std::string& logFile, std::string* error);

}  // namespace up
