#include "engine_log.h"

#include <cstdio>
#include <mutex>

#include "sip_engine/engine_log.h"

namespace gateway {

namespace {

std::mutex logMutex;  // media threads log too
FILE* logFile = nullptr;

void WriteLine(sip_engine::LogLevel level, std::string_view domain, std::string_view message)
{
    std::lock_guard lock(logMutex);
    if (!logFile) return;
    std::fprintf(logFile, "%s %.*s: %.*s\n", sip_engine::LevelName(level), static_cast<int>(domain.size()),
                 domain.data(), static_cast<int>(message.size()), message.data());
    if (level >= sip_engine::LogLevel::Warning) std::fflush(logFile);
}

}  // namespace

void LogEngineTo(const std::string& path)
{
    {
        std::lock_guard lock(logMutex);
        if (logFile) return;
        logFile = std::fopen(path.c_str(), "ae");
    }
    // Warnings and errors only: the engine's messages would copy every SIP message, and with it
    // the callers' PINs (their SIP user names), into the log.
    sip_engine::SetEngineLogSink(WriteLine, sip_engine::LogLevel::Warning);
}

}  // namespace gateway
