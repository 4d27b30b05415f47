#pragma once
// The phone keeps no diagnostic log: the engine's lines are dropped, unless PELMORA_ENGINE_LOG
// names a file for them (a developer's aid). Even then the card's identity and the profile's
// password never reach it: every occurrence is masked.
#include <string>
#include <vector>

// Once per process, before the engine is made.
void InstallEngineLogFilter();

// The texts to mask from now on (replacing the earlier ones).
void SetEngineLogSecrets(std::vector<std::string> secrets);

// The line as it may be written: each secret replaced by "****".
std::string MaskSecrets(std::string line, const std::vector<std::string>& secrets);
