#pragma once
// What the engine's module (libvellicor_rtc.so) offers the program that loads it.
#include "call/rtc_engine.h"

inline constexpr const char* kRtcEngineModuleName = "libvellicor_rtc.so";

// Makes an engine; the caller owns it.
using RtcEngineFactory = RtcEngine* (*)(RtcEngine::EventPoster post);
inline constexpr const char* kRtcEngineFactoryName = "PelmoraCreateRtcEngine";
extern "C" __attribute__((visibility("default"))) RtcEngine* PelmoraCreateRtcEngine(RtcEngine::EventPoster post);
