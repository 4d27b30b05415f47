#pragma once
// How an unattended run (option T) ended, as its exit status, so that a test-call harness can
// tell a run that placed its call from one that never got that far.
#include <string>

enum RunExitStatus : int {
    kExitCallPlaced = 0,         // the run's call was placed (and every interactive run)
    kExitServiceNotReached = 2,  // the service could not be reached or refused the account
    kExitNotRegistered = 3,      // the SIP proxies refused or never answered the registration
    kExitCallNotPlaced = 4,      // registered, but the call could not be placed
};

struct RunProgress {
    bool proxiesObtained = false;  // the log-on sequence reached the proxy list
    bool registered = false;
    bool callPlaced = false;
};

RunExitStatus UnattendedExitStatus(const RunProgress& progress);

// The text of --help: the options and the exit statuses.
std::string UsageText(const std::string& program);
