#pragma once
// An engine from the module beside the test program; the program stops with the loader's reason
// when there is none, since nothing after it could mean anything.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "call/rtc_engine_loader.h"

inline std::unique_ptr<RtcEngine> LoadedRtcEngine(RtcEngine::EventPoster post)
{
    std::string error;
    auto engine = CreateRtcEngine(std::move(post), &error);
    if (!engine) {
        std::fprintf(stderr, "no SIP engine: %s\n", error.c_str());
        std::abort();
    }
    return engine;
}
