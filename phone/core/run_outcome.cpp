/*
 * Maps how far an unattended run got to its exit status and builds the help text that lists those
 * statuses.
 */
#include "core/run_outcome.h"

RunExitStatus UnattendedExitStatus(const RunProgress& progress)
{
    // The furthest step is tested first, so an earlier flag cannot hide a later one:
    // proxiesObtained and registered without callPlaced give 4, and no flag at all gives 2.
    if (progress.callPlaced) return kExitCallPlaced;
    if (progress.registered) return kExitCallNotPlaced;
    if (progress.proxiesObtained) return kExitNotRegistered;
    return kExitServiceNotReached;
}

std::string UsageText(const std::string& program)
{
    // The numbers in this text are literals: the statuses have to match RunExitStatus, and the
    // 5-second defaults the 5000 milliseconds in StartParameters.
    return "usage: " + program + " [options]\n"
           "Options start with / or -, a letter in either case, and the value right after it:\n"
           "  -A          call the given number 3 seconds after logging on\n"
           "  -Baccount   account number          -Ppin      PIN\n"
           "  -Nnumber    number to show (or call, with -A)\n"
           "  -Ffile      read PN=number and AD (call) lines from a file\n"
           "  -T          unattended: log on, make one call, log off and end\n"
           "  -Rseconds   unattended: how long the far end may ring (5)\n"
           "  -Cseconds   unattended: how long the call lasts (5)\n"
           "  -Useconds   unattended: end this long after dialling (0: no limit)\n"
           "  -D          unattended: end when the computer has no network address\n"
           "  -Sn         unattended: a negative n ends the run when the service cannot be reached\n"
           "Exit status of an unattended run (-T):\n"
           "  0  the call was placed\n"
           "  2  the service could not be reached or refused the account\n"
           "  3  the SIP proxies refused or never answered the registration\n"
           "  4  registered, but the call could not be placed\n"
           "Other runs end with 0.\n";
}
