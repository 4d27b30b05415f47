#pragma once
// The process-wide start parameters: filled from the command line, read by the main window.
// Used on the window thread only.
#include <cstdint>
#include <string>

#include "core/run_outcome.h"

struct StartParameters {
    std::string startAccount;        // option B
    std::string startPin;            // option P
    std::string startNumber;         // option N or a PN= line of an option-F file
    bool autoCall = false;           // option A or an AD line; also set by hand-over and held keys
    bool unattended = false;         // option T
    bool endWithoutNetwork = false;  // option D
    int32_t serviceRetry = 0;        // option S
    int32_t ringTime = 5000;         // option R, milliseconds
    int32_t talkTime = 5000;         // option C, milliseconds
    int32_t attemptTime = 0;         // option U, milliseconds; 0 = no limit
    int32_t unattendedStep = 0;      // the unattended run's step reached
    RunProgress progress;            // how far the unattended run got: its exit status
    std::string languageCode = "EN";
    std::string applicationTitle;
};

StartParameters& StartParams();
