/*
 * Runs the close steps one after another on the caller's thread, and stores the volumes in the
 * settings.
 */
#include "core/close_sequence.h"

#include <cstdint>
#include <thread>

#include "core/settings_store.h"

namespace {

void Run(const std::function<void()>& step)
{
    // Calling an empty std::function would throw, and the steps after it would not run.
    if (step)
        step();
}

}  // namespace

void RunCloseSequence(const CloseSteps& steps, bool publicTerminal)
{
    // One customer of a public terminal never sees another's numbers.
    if (!publicTerminal)
        Run(steps.saveCallList);
    Run(steps.stopRegistrationRetry);
    Run(steps.releaseAccessClient);
    if (steps.requestServiceStop) {
        steps.requestServiceStop();
        // Offers the processor to other threads once; it does not wait for the service to stop.
        std::this_thread::yield();
    }
    Run(steps.freeTables);
    Run(steps.saveVolumes);
    Run(steps.prepareEngineShutdown);
    Run(steps.releaseTokenCipher);
    Run(steps.savePopups);
}

void SaveVolumes(int32_t microphone, int32_t speaker)
{
    SettingsStore::WriteInt("Audio", "Mic Volume", microphone);
    SettingsStore::WriteInt("Audio", "Spk Volume", speaker);
}
