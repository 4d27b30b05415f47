#pragma once
// The engine's module pulls in liblinphone and some 180 libraries whose loading would be most of
// the phone's start-up time. It is loaded on a thread of its own once the window is on screen;
// the engine is then made on the window thread, which alone uses it.
#include <functional>
#include <memory>
#include <string>

#include "call/rtc_engine.h"

// Starts loading the module in the background (the first call only). `whenLoaded` is called once
// the load has ended, well or not: on the loading thread, or at once when it already has. It
// replaces a listener not called yet.
void StartLoadingRtcEngine(std::function<void()> whenLoaded = {});
// Drops the listener not called yet (its receiver is going away).
void ForgetRtcEngineLoadListener();
// Waits until a load that was started has ended; returns at once when none was started.
void WaitForRtcEngineLoad();

// Waits for the module (no wait once the listener was called) and makes an engine; nothing
// (with the reason in error) when the module cannot be loaded.
std::unique_ptr<RtcEngine> CreateRtcEngine(RtcEngine::EventPoster post, std::string* error = nullptr);
