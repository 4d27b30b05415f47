/*
 * Chooses once per process whether engine lines go to a file or nowhere, and masks each line
 * before it is written. Write and SetEngineLogSecrets take the same mutex, so a line never meets a
 * half-replaced list.
 */
#include "call/engine_log_filter.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sip_engine/engine_log.h"

namespace {

std::mutex filterMutex;  // the engine's media threads log too
std::vector<std::string> currentSecrets;
FILE* logFile = nullptr;

void Write(sip_engine::LogLevel level, std::string_view domain, std::string_view message)
{
    std::lock_guard lock(filterMutex);
    if (!logFile) return;
    const std::string line = MaskSecrets(std::string(message), currentSecrets);
    std::fprintf(logFile, "%s %.*s: %s\n", sip_engine::LevelName(level), static_cast<int>(domain.size()),
                 domain.data(), line.c_str());
    std::fflush(logFile);
}

}  // namespace

void InstallEngineLogFilter()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* path = std::getenv("PELMORA_ENGINE_LOG");
        // Appends to what the file already holds; the "e" closes it in programs the process
        // executes.
        if (path && *path) logFile = std::fopen(path, "ae");
        if (logFile)
            sip_engine::SetEngineLogSink(Write, sip_engine::LogLevel::Message);
        else
            sip_engine::SetEngineLogSink({}, sip_engine::LogLevel::Fatal);
    });
}

void SetEngineLogSecrets(std::vector<std::string> secrets)
{
    std::lock_guard lock(filterMutex);
    // An empty text matches at every position, so MaskSecrets would add asterisks without end.
    std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
    currentSecrets = std::move(secrets);
}

std::string MaskSecrets(std::string line, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets) {
        // The search resumes after the four asterisks: with the secret "1234", "pin=1234" becomes
        // "pin=****" and goes on from 8.
        for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 4))
            line.replace(at, secret.size(), "****");
    }
    return line;
}
