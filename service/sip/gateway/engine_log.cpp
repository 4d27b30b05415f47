#include "engine_log.h"

#include <cstdio>
#include <mutex>

#include <linphone/core.h>
#include <linphone/logging.h>

namespace gateway {

namespace {

std::mutex logMutex;  // media threads log too
FILE* logFile = nullptr;

const char* LevelName(LinphoneLogLevel level)
{
    switch (level) {
    case LinphoneLogLevelDebug: return "debug";
    case LinphoneLogLevelTrace: return "trace";
    case LinphoneLogLevelMessage: return "info";
    case LinphoneLogLevelWarning: return "warning";
    case LinphoneLogLevelError: return "error";
    case LinphoneLogLevelFatal: return "fatal";
    }
    return "?";
}

void WriteLine(LinphoneLoggingService*, const char* domain, LinphoneLogLevel level, const char* message)
{
    std::lock_guard lock(logMutex);
    if (!logFile) return;
    std::fprintf(logFile, "%s %s: %s\n", LevelName(level), domain ? domain : "-", message ? message : "");
    if (level >= LinphoneLogLevelWarning) std::fflush(logFile);
}

}  // namespace

void LogEngineTo(const std::string& path)
{
    std::lock_guard lock(logMutex);
    if (logFile) return;
    logFile = std::fopen(path.c_str(), "ae");
    LinphoneLoggingService* service = linphone_logging_service_get();
    LinphoneLoggingServiceCbs* callbacks = linphone_factory_create_logging_service_cbs(linphone_factory_get());
    linphone_logging_service_cbs_set_log_message_written(callbacks, WriteLine);
    linphone_logging_service_add_callbacks(service, callbacks);
    linphone_logging_service_cbs_unref(callbacks);
    // Warnings and errors only: the engine's messages would copy every SIP message, and with it
    // the callers' PINs (their SIP user names), into the log.
    linphone_logging_service_set_log_level(service, LinphoneLogLevelWarning);
}

}  // namespace gateway
