/*
 * Passes liblinphone's log lines to one sink for the whole process. SetEngineLogSink swaps the
 * sink and, the first time, hooks WriteLine into the library's logging service; WriteLine then
 * runs on whichever thread logs and calls the sink of that moment.
 */
#include "sip_engine/engine_log.h"

#include <memory>
#include <mutex>

#include <linphone/core.h>
#include <linphone/logging.h>

namespace sip_engine {

namespace {

// Guards currentSink and installed.
std::mutex sinkMutex;
// Shared, so that a thread still writing a line keeps its sink alive while another thread replaces
// it.
std::shared_ptr<const LogSink> currentSink;
bool installed = false;

LogLevel LevelOf(LinphoneLogLevel level)
{
    switch (level) {
    case LinphoneLogLevelDebug: return LogLevel::Debug;
    case LinphoneLogLevelTrace: return LogLevel::Trace;
    case LinphoneLogLevelMessage: return LogLevel::Message;
    case LinphoneLogLevelWarning: return LogLevel::Warning;
    case LinphoneLogLevelError: return LogLevel::Error;
    case LinphoneLogLevelFatal: return LogLevel::Fatal;
    }
    return LogLevel::Error;
}

LinphoneLogLevel EngineLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return LinphoneLogLevelDebug;
    case LogLevel::Trace: return LinphoneLogLevelTrace;
    case LogLevel::Message: return LinphoneLogLevelMessage;
    case LogLevel::Warning: return LinphoneLogLevelWarning;
    case LogLevel::Error: return LinphoneLogLevelError;
    case LogLevel::Fatal: return LinphoneLogLevelFatal;
    }
    return LinphoneLogLevelError;
}

void WriteLine(LinphoneLoggingService*, const char* domain, LinphoneLogLevel level, const char* message)
{
    std::shared_ptr<const LogSink> sink;
    {
        // Held only for the copy. Calling the sink under the lock would make logging threads wait
        // for each other, and a sink that itself calls SetEngineLogSink would deadlock.
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    // Calling an empty std::function throws, and a string_view cannot be made from a null pointer,
    // hence the checks.
    if (sink && *sink) (*sink)(LevelOf(level), domain ? domain : "-", message ? message : "");
}

}  // namespace

void SetEngineLogSink(LogSink sink, LogLevel lowest)
{
    std::lock_guard lock(sinkMutex);
    currentSink = std::make_shared<const LogSink>(std::move(sink));
    LinphoneLoggingService* service = linphone_logging_service_get();
    // The callback is added once; adding it at each call would repeat every line.
    if (!installed) {
        installed = true;
        LinphoneLoggingServiceCbs* callbacks = linphone_factory_create_logging_service_cbs(linphone_factory_get());
        linphone_logging_service_cbs_set_log_message_written(callbacks, WriteLine);
        linphone_logging_service_add_callbacks(service, callbacks);
        linphone_logging_service_cbs_unref(callbacks);
    }
    linphone_logging_service_set_log_level(service, EngineLevel(lowest));
}

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Trace: return "trace";
    case LogLevel::Message: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Fatal: return "fatal";
    }
    return "?";
}

}  // namespace sip_engine
