/*
 * Runs the service program as a child process and drives SIPp clients against it. Start launches
 * the program with its standard output on a pipe, waits for one ready line and takes the three
 * ports from it; web requests and SIPp runs then use those ports. A Sipp object launches its
 * client as soon as it is constructed, so several can run side by side until Finish is called on
 * each. It holds only a reference to the service, which must therefore outlive it.
 */
#include "local_service.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

#include <httplib.h>

#include "loopback.h"
#include "registry/registry.h"

namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(20);
// Longer than the 30 seconds given to SIPp's own -timeout, so a stuck scenario normally ends by
// itself with an error status before this wait runs out.
constexpr auto kSippTimeout = std::chrono::seconds(40);

// Reads one byte at a time, so nothing after the newline is taken from the pipe. The deadline
// covers the whole line, not each byte. Timeout, end of file and a read error all give nullopt,
// and a partial line is dropped.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // The check for time left must come first: a negative timeout would make poll wait without
        // limit.
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
        char c;
        if (read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

std::unique_ptr<LocalServiceProcess> LocalServiceProcess::Start(std::string* error, bool defaultState)
{
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<LocalServiceProcess> service(new LocalServiceProcess);
    up::SpawnOptions options;
    options.argv = {PELMORA_SERVICE_PROGRAM, "up", "--state", service->stateDir()};
    if (defaultState) {
        service->home_.Set("XDG_STATE_HOME", (service->home_.root() / "xdg-state").string());
        // Must name the folder the program picks by itself, because the log and settings paths
        // used by the tests are built from stateDir_.
        service->stateDir_ = (service->home_.root() / "xdg-state" / "pelmora-service").string();
        // Cuts the four arguments down to the program and "up", dropping --state and its folder.
        options.argv.resize(2);
    }
    options.outputFile = (service->home_.root() / "service-stderr.log").string();
    options.pipeStdout = true;
    service->process_ = up::ChildProcess::Spawn(options, error);
    if (!service->process_) return nullptr;
    const auto line = ReadLine(service->process_->stdoutFd(), kReadyTimeout);
    const std::regex ready(R"(ready web=127\.0\.0\.1:(\d+) sip=127\.0\.0\.1:(\d+) https=127\.0\.0\.1:(\d+))");
    std::smatch match;
    // regex_match needs the whole line to fit, so extra text before or after the ports counts as
    // not ready.
    if (!line || !std::regex_match(*line, match, ready)) {
        std::ifstream log(options.outputFile);
        // The folder goes with the test: what the registrar said is kept in the message.
        std::ifstream registrar(service->stateDir() + "/logs/kamailio.log");
        std::string said(std::istreambuf_iterator<char>(registrar), {});
        // Keeps the last 2000 bytes: of 5000, the first 3000 go. A log that could not be opened
        // reads as empty.
        if (said.size() > 2000) said.erase(0, said.size() - 2000);
        if (error) *error = "no ready line (got \"" + line.value_or("") + "\"): " +
                            std::string(std::istreambuf_iterator<char>(log), {}) + "\nregistrar: " + said;
        return nullptr;
    }
    service->readyLine_ = *line;
    service->webPort_ = std::stoi(match[1]);
    service->sipPort_ = std::stoi(match[2]);
    service->httpsPort_ = std::stoi(match[3]);
    return service;
}

// Stop does nothing to a process that has already ended, so a test may have called it before.
LocalServiceProcess::~LocalServiceProcess() { Stop(); }

void LocalServiceProcess::ShowLogs() const
{
    std::error_code ec;
    // With the error code, a missing logs folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(stateDir_ + "/logs", ec)) {
        std::ifstream log(entry.path());
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        constexpr size_t kShown = 16 * 1024;  // the end, where the last words are
        if (text.size() > kShown) text.erase(0, text.size() - kShown);
        std::cerr << "== " << entry.path().string() << "\n" << text << "== end\n";
    }
}

// Returns -1 when there is no running process, so a second call does not repeat the first exit
// status.
int LocalServiceProcess::Stop()
{
    if (!process_ || !process_->running()) return -1;
    return process_->Stop(std::chrono::seconds(10));
}

// A missing key and a missing entry both give an empty string. Connections are reset before each
// read because the values are written by another process.
std::string LocalServiceProcess::PhoneSetting(const std::string& section, const std::string& entry) const
{
    platform::reg::ResetConnections();
    const auto key = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\" + section);
    return key ? key->GetString(entry).value_or("") : "";
}

// The query goes into the URL as it is, so the caller must encode it. A failed connection and a
// status other than 200 both give nullopt.
std::optional<std::string> LocalServiceProcess::Get(const std::string& query) const
{
    httplib::Client client("127.0.0.1", webPort_);
    client.set_read_timeout(10, 0);
    auto reply = client.Get("/Phone.asp?" + query);
    if (!reply || reply->status != 200) return std::nullopt;
    return reply->body;
}

Sipp::Sipp(const LocalServiceProcess& service, const std::string& scenario, const std::string& serviceUser,
           std::vector<std::string> extra)
    : service_(service)
{
    arguments_ = {"-sf", std::string(SCENARIO_DIR) + "/" + scenario,
                  "-t", "t1", "-i", "127.0.0.1",
                  "-s", serviceUser,
                  "-key", "domain", service.PhoneSetting("Service", "SIP Domain"),
                  "-au", service.PhoneSetting("Service", "Profile Account"),
                  "-ap", service.PhoneSetting("Service", "Profile Password"),
                  "-m", "1", "-nostdin", "-timeout", "30s", "-timeout_error", "-trace_logs", "-trace_err"};
    // The extra arguments come after the defaults so that they can override them, as "-t u1" or a
    // different "-ap" does.
    arguments_.insert(arguments_.end(), extra.begin(), extra.end());
    Start();
}

void Sipp::Start()
{
    // A count, not a port: a port released at once can be handed out again, and two SIPp runs
    // sharing a log file mix their answers.
    static std::atomic<int> instances{0};
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++instances);
    // Each start gets its own tag, a retry too, so CouldNotBind and Finish read only the files of
    // the latest run.
    logFile_ = service_.stateDir() + "/sipp-" + tag + ".log";
    errorFile_ = service_.stateDir() + "/sipp-" + tag + "-errors.log";
    up::SpawnOptions options;
    options.argv = {"sipp"};
    options.argv.insert(options.argv.end(), arguments_.begin(), arguments_.end());
    // Chosen here and not in the constructor, so that a retry gets new ports while the other
    // arguments stay the same.
    options.argv.insert(options.argv.end(),
                        {"-p", std::to_string(up::FreeLoopbackPort("127.0.0.1", false)),
                         "-mp", std::to_string(up::FreeLoopbackPortBlock("127.0.0.1", 4)),
                         "-log_file", logFile_, "-error_file", errorFile_,
                         "127.0.0.1:" + std::to_string(service_.sipPort())});
    options.outputFile = service_.stateDir() + "/sipp-" + tag + "-output.log";
    // A failed spawn leaves process_ empty; Finish then skips its loop, and the status stays -1 if
    // no earlier run set it.
    process_ = up::ChildProcess::Spawn(options, nullptr);
}

bool Sipp::CouldNotBind() const
{
    std::ifstream errors(errorFile_);
    const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    return said.find("Unable to bind") != std::string::npos;
}

// Runs the client at most three times, and again only when its error file shows a bind failure. A
// third failure, or any other one, is returned as it is, so a scenario that really fails is not
// hidden by a retry.
SippResult Sipp::Finish()
{
    constexpr int kAttempts = 3;
    SippResult result;
    for (int attempt = 1; process_; ++attempt) {
        result.status = process_->Wait(kSippTimeout);
        if (result.status == 0 || attempt == kAttempts || !CouldNotBind()) break;
        Start();
    }
    std::ifstream log(logFile_);
    for (std::string line; std::getline(log, line);) {
        const auto at = line.find("got ");
        // Skips the four characters of "got ", so a line ending in "got 180" gives the event
        // "180". Lines without it are ignored.
        if (at != std::string::npos) result.events.push_back(line.substr(at + 4));
    }
    return result;
}
