// Process start of vellicor until its window, then its log-on dialog, is mapped, on a private Xvfb
// display, next to a bare frameless Qt window of the phone's size and the desktop softphones
// installed (Twinkle, Linphone's desktop client: their first window) started the same way, with
// the ratios of this run; then the engine's own figures: loading its module (on a thread of its
// own in the phone, after the window's first paint) and making and starting the engine (on the
// window thread).
// Qt first: Xlib's macros (Bool, Status) break Qt's headers.
#include <QApplication>
#include <QWidget>

#include "call/rtc_engine_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/private_home.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Starts the program and answers the milliseconds until each of its first `windows` top-level
// windows was mapped (fewer when it did not map them within 10 s).
std::vector<double> TimesToMapped(Display* x, const std::vector<std::string>& command, size_t windows)
{
    Window root = DefaultRootWindow(x);
    while (XPending(x)) {
        XEvent stale;
        XNextEvent(x, &stale);
    }
    auto begin = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : command)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::vector<double> mapped;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    while (mapped.size() < windows && Clock::now() - begin < std::chrono::seconds(10)) {
        if (!XPending(x) && poll(&p, 1, 100) <= 0)
            continue;
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect &&
                mapped.size() < windows)
                mapped.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
    }
    // Some (Twinkle with its profile dialog) do not end on SIGTERM.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return mapped;
}

// The medians of the first `names.size()` windows' mapping over the runs (0 where none).
std::vector<double> Report(const std::vector<const char*>& names, Display* x, const std::vector<std::string>& command)
{
    TimesToMapped(x, command, names.size());  // warm the file cache and the settings
    std::vector<std::vector<double>> times(names.size());
    for (int i = 0; i < kRuns; ++i) {
        const std::vector<double> run = TimesToMapped(x, command, names.size());
        for (size_t w = 0; w < run.size(); ++w) times[w].push_back(run[w]);
    }
    std::vector<double> medians;
    for (size_t w = 0; w < names.size(); ++w) {
        PrintMedian(names[w], times[w]);
        std::sort(times[w].begin(), times[w].end());
        medians.push_back(times[w].empty() ? 0 : times[w][times[w].size() / 2]);
    }
    return medians;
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

    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    std::filesystem::path vellicor = self.parent_path() / "vellicor";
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
        const double floor = Report({"bare frameless Qt window"}, x, {self.string(), "--bare-window"})[0];
        if (std::filesystem::exists(vellicor)) {
            const std::vector<double> phone =
                Report({"vellicor to window mapped", "vellicor to log-on dialog"}, x, {vellicor.string()});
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
            ReportEnginePhases(self);
            if (floor > 0 && phone.size() == 2) {
                std::printf("vellicor window / bare Qt window   %.2fx\n", phone[0] / floor);
                std::printf("vellicor log-on dialog / bare Qt   %.2fx\n", phone[1] / floor);
                for (const auto& [name, median] : peers)
                    if (median > 0) std::printf("vellicor window / %-16s %.2fx\n", name.c_str(), phone[0] / median);
            }
        } else
            std::printf("vellicor not built next to %s\n", self.c_str());
        XCloseDisplay(x);
    } else {
        std::printf("start-up: cannot open display %s\n", xvfb->display.c_str());
        status = 1;
    }
    kill(xvfb->pid, SIGTERM);
    waitpid(xvfb->pid, nullptr, 0);
    return status;
}
