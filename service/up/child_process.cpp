/*
 * Starts programs as child processes and sees that each one is reaped. Spawn prepares everything
 * in the parent, forks, and learns through a pipe whether exec worked. The resulting object owns
 * the pid and the optional read end of the child's standard output, and a pid of -1 marks a child
 * already reaped or moved away. Poll, Wait and Stop collect the exit status, and the destructor
 * stops a child that still runs.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace up {

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its "=", so an added "PATH=/bin" replaces PATH but leaves PATHEXT alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& added : extra) replaced = replaced || added.starts_with(name);
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// The pointers lead into the strings themselves, so texts must outlive the result and stay
// unchanged. The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Death by signal follows the shell's convention: SIGKILL, signal 9, becomes 137.
int ExitStatusOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, int outputFd, int stdoutPipe, int errorPipe,
                            pid_t parent)
{
    // Signals that pelmora-service blocks for its own event loop must reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // This covers only a parent that dies from now on; the getppid check after it catches one that
    // died between fork and here.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent is already gone
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
    }
    // Comes after the output file, so the pipe wins standard output while errors still go to the
    // file. The copies dup2 makes stay open across exec; the close-on-exec originals do not.
    if (stdoutPipe >= 0) dup2(stdoutPipe, STDOUT_FILENO);
    execvpe(argv[0], argv, envp);
    const int error = errno;
    (void)!write(errorPipe, &error, sizeof error);
    _exit(127);
}

}  // namespace

std::optional<ChildProcess> ChildProcess::Spawn(const SpawnOptions& options, std::string* error)
{
    auto fail = [&](const std::string& what) -> std::optional<ChildProcess> {
        if (error) *error = what;
        return std::nullopt;
    };
    if (options.argv.empty()) return fail("nothing to start");

    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<std::string> argvTexts = options.argv;
    std::vector<std::string> envTexts = MergedEnvironment(options.extraEnvironment);
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<char*> envp = Pointers(envTexts);

    int outputFd = -1;
    if (!options.outputFile.empty()) {
        outputFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (outputFd < 0) return fail("cannot open " + options.outputFile + ": " + std::strerror(errno));
    }
    int outPipe[2] = {-1, -1};
    if (options.pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0) {
        if (outputFd >= 0) close(outputFd);
        return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        if (outputFd >= 0) close(outputFd);
        if (outPipe[0] >= 0) close(outPipe[0]), close(outPipe[1]);
        return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) ExecChild(argv.data(), envp.data(), outputFd, outPipe[1], errorPipe[1], parent);

    // Saved at once, as the close calls below may overwrite errno.
    const int forkErrno = errno;
    // While the parent held this write end, the read below would never see end of file after a
    // successful exec.
    close(errorPipe[1]);
    if (outputFd >= 0) close(outputFd);
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (pid < 0) {
        close(errorPipe[0]);
        if (outPipe[0] >= 0) close(outPipe[0]);
        return fail(std::string("cannot start ") + options.argv[0] + ": " + std::strerror(forkErrno));
    }
    // The error pipe closes on a successful exec; otherwise it carries exec's errno.
    int execErrno = 0;
    ssize_t got;
    do {
        got = read(errorPipe[0], &execErrno, sizeof execErrno);
    } while (got < 0 && errno == EINTR);
    close(errorPipe[0]);
    // A whole errno means exec failed and the child is exiting, so it is reaped here and leaves no
    // zombie.
    if (got == static_cast<ssize_t>(sizeof execErrno)) {
        waitpid(pid, nullptr, 0);
        if (outPipe[0] >= 0) close(outPipe[0]);
        return fail(std::string("cannot start ") + options.argv[0] + ": " + std::strerror(execErrno));
    }
    return ChildProcess(pid, outPipe[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), stdoutFd_(other.stdoutFd_)
{
    other.pid_ = -1;
    other.stdoutFd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // The child held so far is stopped first, so the assignment may block until it has ended.
    if (this != &other) {
        if (running()) Stop();
        if (stdoutFd_ >= 0) close(stdoutFd_);
        pid_ = other.pid_;
        stdoutFd_ = other.stdoutFd_;
        other.pid_ = -1;
        other.stdoutFd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (running()) Stop();
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

// Gives the exit status once. Nothing means either still running or already reaped.
std::optional<int> ChildProcess::Poll()
{
    if (!running()) return std::nullopt;
    int status = 0;
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped != pid_) return std::nullopt;
    pid_ = -1;
    return ExitStatusOf(status);
}

// Returns the exit status, -1 if the child was already reaped elsewhere, or -2 at the deadline
// with pid_ kept for another try.
int ChildProcess::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    // A pidfd turns "wait with a time limit" into one poll, without a sleep loop.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        // Checked before the deadline, so a child that has already ended is reaped even with no
        // time left.
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_ || (reaped < 0 && errno == ECHILD)) {
            if (pidFd >= 0) close(pidFd);
            const bool reapedHere = reaped == pid_;
            pid_ = -1;
            return reapedHere ? ExitStatusOf(status) : -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pidFd < 0) {
            if (pidFd >= 0) close(pidFd);
            return -2;  // still running
        }
        pollfd fd{pidFd, POLLIN, 0};
        // The result is not needed: after an exit, a timeout or an interruption, the loop looks
        // again.
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!running()) return -1;
    const int status = WaitUntil(std::chrono::steady_clock::now() + timeout);
    // With no grace, SIGKILL follows SIGTERM almost at once.
    return status == -2 ? Stop(std::chrono::milliseconds(0)) : status;
}

int ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (!running()) return -1;
    kill(pid_, SIGTERM);
    int status = WaitUntil(std::chrono::steady_clock::now() + grace);
    if (status != -2) return status;
    // Until it is reaped, the child's pid cannot pass to another process. SIGKILL cannot be caught
    // or ignored, so the wait below needs no time limit.
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return ExitStatusOf(raw);
}

bool RunToCompletion(const SpawnOptions& options, std::chrono::milliseconds timeout, std::string* error)
{
    auto child = ChildProcess::Spawn(options, error);
    if (!child) return false;
    // A child that overruns the timeout and is killed reports a status such as 137, and so counts
    // as failed.
    const int status = child->Wait(timeout);
    if (status != 0 && error) *error = options.argv[0] + " ended with status " + std::to_string(status);
    return status == 0;
}

}  // namespace up
