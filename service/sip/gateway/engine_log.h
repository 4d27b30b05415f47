#pragma once
// Sends liblinphone's log to a file instead of standard output.
#include <string>

namespace gateway {

// Installs the log file for the process (once; later calls do nothing). Goes through the C API:
// the C++ wrapper's listener throws, and so aborts the program, when a media thread logs
// without a domain.
void LogEngineTo(const std::string& path);

}  // namespace gateway
