#pragma once
// The set-up the sound benchmarks share: a private PulseAudio (a null speaker, a sine-wave
// microphone) in a private home's folder and a started engine from the module beside the program.
#include <cstdio>
#include <memory>

#include "call/rtc_engine.h"
#include "support/loaded_rtc_engine.h"
#include "support/private_home.h"
#include "support/private_pulse_server.h"

struct EngineOnPrivatePulse {
    explicit EngineOnPrivatePulse(const PrivateHome& home) : pulse(home.root())
    {
        if (!pulse.ready()) {
            std::printf("no PulseAudio server could be started\n");
            return;
        }
        engine = LoadedRtcEngine([](uint64_t, int64_t) {});
        if (engine->Start(home.data().string()) != 0) {
            std::printf("the SIP engine did not start\n");
            engine.reset();
        }
    }

    // The server and the engine both run.
    bool ready() const { return engine != nullptr; }

    PrivatePulseServer pulse;
    std::unique_ptr<RtcEngine> engine;
};
