#pragma once
// One vellicor run in a folder of its own (its call log lands below it) with its own runtime
// folder, so runs do not hand their numbers to each other.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

inline constexpr const char* kDemoCard = "123456789012";
inline constexpr const char* kDemoPin = "4321";

class PhoneRun {
public:
    // launcher: a program (with its arguments) that runs vellicor, such as a tracer.
    PhoneRun(const std::string& root, const std::string& name, std::vector<std::string> options,
             std::vector<std::string> environment = {}, std::vector<std::string> launcher = {});
    // In a test that failed, shows what the phone printed (a sanitizer's report among it).
    ~PhoneRun();
    PhoneRun(const PhoneRun&) = delete;
    PhoneRun& operator=(const PhoneRun&) = delete;
    // Exit status (bounded wait; killed after it).
    int Wait(std::chrono::milliseconds timeout) { return process_ ? process_->Wait(timeout) : -1; }
    void Signal(int signal) const;
    pid_t pid() const { return process_ && process_->running() ? process_->pid() : 0; }
    // The call log's events without their times.
    std::vector<std::string> LogEvents() const;
    // The same without the rate and balance sessions' lines (DLG, BAL, LCL): they belong to the
    // service client, and the balance fetched at a call's end may land before or after the LGO.
    std::vector<std::string> CallEvents() const;
    // Waits (polling every 50 ms, at most timeout) until the call log holds an event starting with
    // prefix.
    bool WaitForEvent(const std::string& prefix, std::chrono::milliseconds timeout) const;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::optional<up::ChildProcess> process_;
};

// The options of an unattended run that calls number with the demo card.
std::vector<std::string> UnattendedCall(const std::string& number, std::vector<std::string> more = {});
