#pragma once
// A program started with an argument vector (never a shell), ended by its process id. A child
// also ends when pelmora-service itself dies, so nothing is left running on loopback.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace up {

struct SpawnOptions {
    std::vector<std::string> argv;                 // argv[0] is the program (a path or a name on PATH)
    std::vector<std::string> extraEnvironment;     // "NAME=value", added to the inherited environment
    std::string outputFile;                        // stdout and stderr appended here; empty: inherited
    bool pipeStdout = false;                       // stdout to a pipe the parent reads (stderr as above)
};

class ChildProcess {
public:
    static std::optional<ChildProcess> Spawn(const SpawnOptions& options, std::string* error);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // stops it if still running

    pid_t pid() const { return pid_; }
    int stdoutFd() const { return stdoutFd_; }  // -1 unless piped
    bool running() const { return pid_ > 0; }

    // Reaps the child if it has ended; its exit status then, nothing while it runs.
    std::optional<int> Poll();
    // SIGTERM, then SIGKILL when it has not ended within grace; returns its exit status.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    // Waits for it to end by itself, at most timeout (then it is killed); its exit status.
    int Wait(std::chrono::milliseconds timeout);

private:
    ChildProcess(pid_t pid, int stdoutFd) : pid_(pid), stdoutFd_(stdoutFd) {}
    int WaitUntil(std::chrono::steady_clock::time_point deadline);
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
};

// Runs a program to its end (bounded by timeout); true when it exited with 0.
bool RunToCompletion(const SpawnOptions& options, std::chrono::milliseconds timeout, std::string* error);

}  // namespace up
