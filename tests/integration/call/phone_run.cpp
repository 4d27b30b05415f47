/*
 * Starts vellicor as a child process in a folder of its own and reads back what it did from the
 * call log below that folder. The constructor launches the run and returns without waiting for it
 * to end, so several runs can overlap. Events are read from disk at each call, so a list taken
 * before the process has ended may be incomplete.
 */
#include "phone_run.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/call_log_events.h"

namespace fs = std::filesystem;

PhoneRun::PhoneRun(const std::string& root, const std::string& name, std::vector<std::string> options,
                   std::vector<std::string> environment, std::vector<std::string> launcher)
    : folder_(root + "/" + name)
{
    fs::create_directories(folder_ + "/run");
    fs::permissions(folder_ + "/run", fs::perms::owner_all);
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole test process: it is switched so that the child
    // inherits this folder, then put back. Another thread using relative paths meanwhile would be
    // misdirected.
    fs::current_path(folder_);
    up::SpawnOptions spawn;
    // The launcher's words must come first: {"timeout", "35"} gives timeout 35 vellicor -T and so
    // on; an empty launcher leaves vellicor itself as argv[0].
    spawn.argv = std::move(launcher);
    spawn.argv.push_back(VELLICOR_PROGRAM);
    spawn.argv.insert(spawn.argv.end(), options.begin(), options.end());
    spawn.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder_ + "/run"};
    spawn.extraEnvironment.insert(spawn.extraEnvironment.end(), environment.begin(), environment.end());
    spawn.outputFile = folder_ + "/output.log";
    process_ = up::ChildProcess::Spawn(spawn, nullptr);
    fs::current_path(previous);
}

PhoneRun::~PhoneRun()
{
    if (!::testing::Test::HasFailure()) return;
    process_.reset();  // ended, so that all it printed is in the file
    std::ifstream output(folder_ + "/output.log");
    std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    constexpr size_t kShown = 64 * 1024;  // the end, where a report or the last words are
    if (text.size() > kShown) text.erase(0, text.size() - kShown);
    std::cerr << "== output of the phone in " << folder_ << "\n" << text << "== end\n";
}

void PhoneRun::Signal(int signal) const
{
    // Once a child has been reaped its pid may be reused, so only a running one is signalled.
    if (process_ && process_->running()) kill(process_->pid(), signal);
}

std::vector<std::string> PhoneRun::LogEvents() const { return CallLogEvents(folder_); }

std::vector<std::string> PhoneRun::CallEvents() const
{
    std::vector<std::string> events = LogEvents();
    std::erase_if(events, [](const std::string& e) {
        return e.starts_with("DLG") || e.starts_with("BAL") || e.starts_with("LCL");
    });
    return events;
}

bool PhoneRun::WaitForEvent(const std::string& prefix, std::chrono::milliseconds timeout) const
{
    return WaitForCallLogEvent(folder_, prefix, timeout);
}

std::vector<std::string> UnattendedCall(const std::string& number, std::vector<std::string> more)
{
    std::vector<std::string> options = {"-T", std::string("-B") + kDemoCard, std::string("-P") + kDemoPin,
                                        "-N" + number};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}
