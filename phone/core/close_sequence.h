#pragma once
// The main window's close request, in its fixed order. The window fills in the steps it has;
// steps left empty are skipped. The window itself is destroyed later, when the SIP engine
// reports that its clean-up is done (or at once when there is no engine).
#include <cstdint>
#include <functional>

struct CloseSteps {
    std::function<void()> saveCallList;           // skipped in public-terminal mode
    std::function<void()> stopRegistrationRetry;  // timer 1
    std::function<void()> releaseAccessClient;    // restores its audio devices, notifies it
    std::function<void()> requestServiceStop;     // stopRequested, then yield once
    std::function<void()> freeTables;             // proxy table, server list, add-in table
    std::function<void()> saveVolumes;            // see SaveVolumes
    std::function<void()> prepareEngineShutdown;
    std::function<void()> releaseTokenCipher;
    std::function<void()> savePopups;
};

void RunCloseSequence(const CloseSteps& steps, bool publicTerminal);

// Audio\Mic Volume and Audio\Spk Volume, 0 to 65535.
void SaveVolumes(int32_t microphone, int32_t speaker);
