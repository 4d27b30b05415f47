#pragma once
// Where liblinphone's log goes (by default it writes everything to standard output). Installed
// through the C API: the C++ wrapper's listener throws, and so aborts the program, when a media
// thread logs without a domain.
#include <functional>
#include <string_view>

namespace sip_engine {

enum class LogLevel { Debug, Trace, Message, Warning, Error, Fatal };

// Called from any of the engine's threads; must be thread-safe.
using LogSink = std::function<void(LogLevel level, std::string_view domain, std::string_view message)>;

// Replaces the sink for the process (an empty one drops every line) and sets the lowest level
// passed on.
void SetEngineLogSink(LogSink sink, LogLevel lowest);

const char* LevelName(LogLevel level);

}  // namespace sip_engine
