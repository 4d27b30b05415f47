#pragma once
// Sends liblinphone's log to a file instead of standard output.
#include <string>

namespace gateway {

// Installs the log file for the process (once; later calls do nothing).
void LogEngineTo(const std::string& path);

}  // namespace gateway
