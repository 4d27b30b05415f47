#pragma once
// A private PulseAudio server for one test: its socket in the test's folder, a null sink as the
// speaker and a sine-wave source as the microphone, no other modules and no autospawn. PULSE_SERVER
// points at it while it lives (programs the test starts inherit it); stopped by its PID.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PrivatePulseServer {
public:
    static constexpr const char* kSpeaker = "speaker";
    static constexpr const char* kMicrophone = "microphone";

    // folder: the test's own; the socket, the server's runtime files and its log go there.
    explicit PrivatePulseServer(const std::filesystem::path& folder) : folder_(folder / "pulse")
    {
        std::error_code ec;
        std::filesystem::create_directories(folder_ / "runtime", ec);
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all, ec);
        socket_ = (folder_ / "native").string();
        const std::string nativeModule = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        const std::string sink = std::string("module-null-sink sink_name=") + kSpeaker;
        const std::string source = std::string("module-sine-source source_name=") + kMicrophone + " frequency=440";
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                                         "-L", nativeModule, "-L", sink, "-L", source};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its runtime and state folders are the test's, so it never meets the desktop's server.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("PULSE_")) env.push_back(entry);
        }
        env.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
        env.push_back("PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string());
        env.push_back("PULSE_STATE_PATH=" + (folder_ / "state").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = (folder_ / "server.log").string();
        const std::string program = FindProgram("pulseaudio");
        if (program.empty()) return;
        // Forked rather than spawned: the server must end with the test even when the test is
        // killed (a time-out) before it can stop it.
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ < 0) pid_ = 0;
        if (!pid_) return;
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        // Ready once it answers; a server that ends or never answers leaves the test without one.
        // Generous: on a loaded machine the server can take many seconds to load its modules.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            if (Pactl("info")) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PrivatePulseServer()
    {
        unsetenv("PULSE_SERVER");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool ready() const { return ready_; }
    std::string address() const { return "unix:" + socket_; }

    // Runs pactl against this server; its output, or nothing when it failed.
    std::optional<std::string> Pactl(const std::string& arguments) const
    {
        const std::string command = "PULSE_SERVER='unix:" + socket_ + "' pactl " + arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return std::nullopt;
        std::string out;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
    }
    // Number of lines `pactl list short <what>` prints (sink-inputs, source-outputs, sinks, ...).
    int Count(const std::string& what) const
    {
        const std::optional<std::string> out = Pactl("list short " + what);
        if (!out) return -1;
        int lines = 0;
        for (char c : *out) lines += c == '\n';
        return lines;
    }

private:
    // Looked up before forking: the child may only call what is safe after a fork.
    static std::string FindProgram(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (size_t start = 0; start <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
        return {};
    }

    std::filesystem::path folder_;
    std::string socket_;
    pid_t pid_ = 0;
    bool ready_ = false;
};
