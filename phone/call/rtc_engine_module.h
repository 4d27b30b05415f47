#pragma once
// What the engine's module (libvellicor_rtc.so) offers the program that loads it.
#include "call/rtc_engine.h"

inline constexpr const char* kRtcEngineModuleName = "libvellicor_rtc.so";

// Makes an engine; the caller owns it.
using RtcEngineFactory = RtcEngine* (*)(RtcEngine::EventPoster post);
inline constexpr const char* kRtcEngineFactoryName = "PelmoraCreateRtcEngine";
extern "C" __attribute__((visibility("default"))) RtcEngine* PelmoraCreateRtcEngine(RtcEngine::EventPoster post);

// Start-up work that needs no window, run on the loading thread. NSS, which the SRTP library's
// self-tests use, is started once for the process: otherwise each self-test starts and stops it,
// loading and unloading its crypto module a dozen times inside the engine's start.
using RtcEnginePreparation = void (*)();
inline constexpr const char* kRtcEnginePreparationName = "PelmoraPrepareRtcEngine";
extern "C" __attribute__((visibility("default"))) void PelmoraPrepareRtcEngine();
