#pragma once
// The engine's module pulls in liblinphone and some 180 libraries whose loading is most of the
// phone's start-up time. It is loaded on a thread of its own while the window is being built;
// the engine is then made on the window thread, which alone uses it.
#include <memory>
#include <string>

#include "call/rtc_engine.h"

// Starts loading the module in the background; later calls do nothing.
void StartLoadingRtcEngine();

// Waits for the module and makes an engine; nothing (with the reason in error) when the module
// cannot be loaded.
std::unique_ptr<RtcEngine> CreateRtcEngine(RtcEngine::EventPoster post, std::string* error = nullptr);
