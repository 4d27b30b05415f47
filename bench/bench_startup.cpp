// Process start of vellicor until its window, then its log-on dialog, is mapped, on a private Xvfb
// display, next to a bare frameless Qt window of the phone's size (and the phone book's window),
// each started in turn in every round so that all see the same load; beside the wall time, the
// CPU time of the window thread until its window was mapped. Then the desktop softphones
// installed (Twinkle, Linphone's desktop client: their first window) started the same way, with
// the ratios of this run; the time from start to the first web request of an unattended log-on
// (-T) on a loopback listener; and the engine's own figures: loading its module (on a thread of
// its own in the phone, after the window's first paint) and making and starting the engine (on
// the window thread). `--against DIR` also runs DIR/vellicor (another build) in the same rounds,
// for before and after.
// Qt first: Xlib's macros (Bool, Status) break Qt's headers.
#include <QApplication>
#include <QWidget>

#include "call/rtc_engine_loader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings_store.h"
#include "support/private_home.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 15;

// One run of the engine's phases in a fresh process; prints "<load ms> <start ms>".
int EnginePhases(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto begin = Clock::now();
    StartLoadingRtcEngine();
    auto engine = CreateRtcEngine(nullptr);
    const auto loaded = Clock::now();
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!engine || !data || engine->Start(std::string(data) + "/bench-engine") != 0) return 1;
    const auto started = Clock::now();
    std::printf("%f %f\n", std::chrono::duration<double, std::milli>(loaded - begin).count(),
                std::chrono::duration<double, std::milli>(started - loaded).count());
    engine->Release();
    return 0;
}

void PrintMedian(const char* what, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("%-28s no figure\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-28s median %6.1f ms  min %6.1f ms  max %6.1f ms  (%zu runs)\n", what, times[times.size() / 2],
                times.front(), times.back(), times.size());
}

void ReportEnginePhases(const std::filesystem::path& self)
{
    std::vector<double> loads, starts;
    const std::string command = self.string() + " --engine-phases 2>/dev/null";
    for (int i = 0; i <= kRuns; ++i) {
        FILE* child = popen(command.c_str(), "r");
        if (!child) break;
        double load = 0, start = 0;
        const bool read = std::fscanf(child, "%lf %lf", &load, &start) == 2;
        if (pclose(child) == 0 && read && i > 0) {  // the first run warms the file cache
            loads.push_back(load);
            starts.push_back(start);
        }
    }
    PrintMedian("  engine module loaded", loads);
    PrintMedian("  engine made and started", starts);
}

int BareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(182, 472);
    window.show();
    return app.exec();
}

struct Xvfb {
    pid_t pid = -1;
    std::string display;
};

std::optional<Xvfb> StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return Xvfb{pid, ":" + number};
}

// The CPU time the process's first thread (the window thread) has used so far, in ms.
double WindowThreadCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = -1;
    return stat >> nanoseconds ? nanoseconds / 1e6 : -1;
}

struct Started {
    std::vector<double> mapped;  // ms from the start to each window's MapNotify
    double windowThreadCpu = -1; // ms, read when the first window was mapped
};

pid_t Spawn(const std::vector<std::string>& command)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : command)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    // Some (Twinkle with its profile dialog) do not end on SIGTERM.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Starts the program and answers the milliseconds until each of its first `windows` top-level
// windows was mapped (fewer when it did not map them within 10 s).
Started TimesToMapped(Display* x, const std::vector<std::string>& command, size_t windows)
{
    Window root = DefaultRootWindow(x);
    while (XPending(x)) {
        XEvent stale;
        XNextEvent(x, &stale);
    }
    auto begin = Clock::now();
    const pid_t pid = Spawn(command);
    Started started;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    while (started.mapped.size() < windows && Clock::now() - begin < std::chrono::seconds(10)) {
        if (!XPending(x) && poll(&p, 1, 100) <= 0)
            continue;
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect &&
                started.mapped.size() < windows) {
                started.mapped.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (started.mapped.size() == 1) started.windowThreadCpu = WindowThreadCpu(pid);
            }
        }
    }
    Stop(pid);
    return started;
}

double Median(std::vector<double> times)
{
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A program measured in the rounds: the names of its windows and what each run gave.
struct Subject {
    std::vector<std::string> windows;
    std::vector<std::string> command;
    std::vector<std::vector<double>> times;
    std::vector<double> cpu;
};

// Warms each once (file cache, settings), then runs every subject once a round, in turns that
// swap order each round.
void MeasureInRounds(Display* x, const std::vector<Subject*>& subjects)
{
    std::vector<Subject*> turns = subjects;
    for (Subject* s : subjects) {
        TimesToMapped(x, s->command, s->windows.size());
        s->times.assign(s->windows.size(), {});
    }
    for (int round = 0; round < kRuns; ++round) {
        for (Subject* s : turns) {
            const Started run = TimesToMapped(x, s->command, s->windows.size());
            for (size_t w = 0; w < run.mapped.size(); ++w) s->times[w].push_back(run.mapped[w]);
            if (run.windowThreadCpu >= 0) s->cpu.push_back(run.windowThreadCpu);
        }
        std::reverse(turns.begin(), turns.end());
    }
    for (Subject* s : subjects) {
        for (size_t w = 0; w < s->windows.size(); ++w) PrintMedian(s->windows[w].c_str(), s->times[w]);
        PrintMedian(("  " + s->windows[0] + ": window thread CPU").c_str(), s->cpu);
    }
}

// The medians of the first `names.size()` windows' mapping over the runs (0 where none).
std::vector<double> Report(const std::vector<const char*>& names, Display* x, const std::vector<std::string>& command)
{
    Subject subject{{names.begin(), names.end()}, command, {}, {}};
    MeasureInRounds(x, {&subject});
    std::vector<double> medians;
    for (const std::vector<double>& times : subject.times) medians.push_back(Median(times));
    return medians;
}

// A loopback listener standing in for the service's web server; the port.
int Listener(int* fd)
{
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (*fd < 0 || bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(*fd, 8) != 0 ||
        getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Milliseconds from the start to the first bytes of a request on the listener; negative when none
// came within 10 s.
double TimeToFirstRequest(int listener, const std::vector<std::string>& command)
{
    const auto begin = Clock::now();
    const pid_t pid = Spawn(command);
    double elapsed = -1;
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 10000) == 1) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd c{connection, POLLIN, 0};
        char byte;
        if (connection >= 0 && poll(&c, 1, 10000) == 1 && recv(connection, &byte, 1, MSG_PEEK) == 1)
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (connection >= 0) close(connection);
    }
    Stop(pid);
    // Connections it made meanwhile (a retry, the secure attempt) must not count for the next run.
    while (poll(&p, 1, 0) == 1) {
        const int stale = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (stale < 0) break;
        close(stale);
    }
    return elapsed;
}

// Unattended log-ons of each program in turns, against a listener that answers nothing.
void ReportFirstRequest(const std::vector<std::pair<std::string, std::string>>& programs)
{
    int listener = -1;
    const int port = Listener(&listener);
    if (port == 0) {
        std::printf("first web request: no loopback listener\n");
        return;
    }
    SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:" + std::to_string(port));
    SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
    std::vector<std::vector<double>> times(programs.size());
    for (int round = 0; round <= kRuns; ++round)
        for (size_t i = 0; i < programs.size(); ++i) {
            const double t = TimeToFirstRequest(listener, {programs[i].second, "-T", "-B123456789012", "-P4321"});
            if (round > 0 && t >= 0) times[i].push_back(t);  // the first round warms the cache
        }
    close(listener);
    for (size_t i = 0; i < programs.size(); ++i) PrintMedian((programs[i].first + " -T to first web request").c_str(), times[i]);
}

struct SessionBus {
    pid_t pid = -1;
    std::string address;
};

// A private D-Bus session bus (dbus-daemon forks; it prints its address and PID).
std::optional<SessionBus> StartSessionBus()
{
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return std::nullopt;
    char address[512] = {0};
    long pid = -1;
    const bool read = std::fscanf(out, "%511s %ld", address, &pid) == 2;
    pclose(out);
    if (!read || pid <= 0) return std::nullopt;
    return SessionBus{static_cast<pid_t>(pid), address};
}

// The program's path when it is installed, else nothing.
std::string InPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare-window")
        return BareWindow(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--engine-phases")
        return EnginePhases(argc, argv);
    std::filesystem::path against;
    if (argc > 2 && std::string(argv[1]) == "--against") against = std::filesystem::absolute(argv[2]) / "vellicor";

    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    std::filesystem::path vellicor = self.parent_path() / "vellicor";
    if (!std::filesystem::exists(vellicor)) {
        std::printf("vellicor not built next to %s\n", self.c_str());
        return 1;
    }
    auto xvfb = StartXvfb();
    if (!xvfb) {
        std::printf("start-up: Xvfb could not be started\n");
        return 1;
    }
    // Private settings, key and runtime folders for the runs.
    PrivateHome home;
    setenv("DISPLAY", xvfb->display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    int status = 0;
    if (Display* x = XOpenDisplay(xvfb->display.c_str())) {
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
        Subject bare{{"bare frameless Qt window"}, {self.string(), "--bare-window"}, {}, {}};
        Subject phone{{"vellicor to window mapped", "vellicor to log-on dialog"}, {vellicor.string()}, {}, {}};
        Subject other{{"other build to window mapped", "other build to log-on dialog"}, {against.string()}, {}, {}};
        Subject book{{"ostrilo to window mapped"}, {(self.parent_path() / "ostrilo").string()}, {}, {}};
        std::vector<Subject*> subjects{&bare, &phone};
        if (!against.empty()) subjects.push_back(&other);
        if (std::filesystem::exists(book.command[0])) subjects.push_back(&book);
        MeasureInRounds(x, subjects);

        std::vector<std::pair<std::string, double>> peers;
        // Linphone's desktop client ends at once without a session bus: it gets one of its own.
        const std::optional<SessionBus> bus = StartSessionBus();
        for (const char* peer : {"twinkle", "linphone"})
            if (const std::string path = InPath(peer); !path.empty()) {
                if (std::string(peer) == "linphone" && bus) setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
                peers.emplace_back(peer, Report({(std::string(peer) + " to first window").c_str()}, x, {path})[0]);
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
            }
        if (bus) kill(bus->pid, SIGTERM);
        std::vector<std::pair<std::string, std::string>> logOns{{"vellicor", vellicor.string()}};
        if (!against.empty()) logOns.emplace_back("other build", against.string());
        ReportFirstRequest(logOns);
        ReportEnginePhases(self);

        const double floor = Median(bare.times[0]);
        const double window = Median(phone.times[0]);
        if (floor > 0 && window > 0) {
            std::printf("vellicor window / bare Qt window   %.2fx\n", window / floor);
            std::printf("vellicor log-on dialog / bare Qt   %.2fx\n", Median(phone.times[1]) / floor);
            if (Median(bare.cpu) > 0)
                std::printf("window thread CPU / bare Qt        %.2fx\n", Median(phone.cpu) / Median(bare.cpu));
            for (const auto& [name, median] : peers)
                if (median > 0) std::printf("vellicor window / %-16s %.2fx\n", name.c_str(), window / median);
            if (!book.cpu.empty()) std::printf("ostrilo window / bare Qt window    %.2fx\n", Median(book.times[0]) / floor);
            if (!against.empty() && Median(other.times[0]) > 0)
                std::printf("vellicor window / other build      %.2fx\n", window / Median(other.times[0]));
        }
        XCloseDisplay(x);
    } else {
        std::printf("start-up: cannot open display %s\n", xvfb->display.c_str());
        status = 1;
    }
    kill(xvfb->pid, SIGTERM);
    waitpid(xvfb->pid, nullptr, 0);
    return status;
}
