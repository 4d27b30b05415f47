// Call control figures, printed: engine start, registration at the local registrar next to its own
// OPTIONS round trip, call command to INVITE on the wire, and vellicor's resident memory while
// registered and its CPU during a 60-second PCMU call. (Loading the engine: bench_startup.)
// "--invite-only [engines] [calls] [file]" repeats only the call command, `calls` times on each
// engine (no local service: for a profiler), and writes the first INVITE to the file;
// "--call-only <seconds>" measures only the phone's memory and CPU in a call of that length.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "call/provisioning_profile.h"
#include "call/rtc_engine.h"
#include "support/loaded_rtc_engine.h"
#include "child_process.h"
#include "core/service_settings.h"
#include "core/settings_store.h"
#include "local_service.h"
#include "support/private_home.h"
#include "loopback.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Works on its own copy, so the sort leaves the caller's vector in the order of the runs. The
// median is the element at size / 2 without averaging: the fourth smallest of 7 values, the larger
// one of 2.
void Print(const char* what, std::vector<double> v, const char* unit = "ms")
{
    // A vector stays empty when its runs timed out before a sample was taken; front(), back() and
    // the median index below need at least one element.
    if (v.empty()) {
        std::printf("%-44s no figure\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %8.2f %s  min %8.2f  max %8.2f  (%zu runs)\n", what, v[v.size() / 2], unit, v.front(),
                v.back(), v.size());
}

// Runs the event loop until done() or the time-out.
bool Spin(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Asked once more after the loop, so a condition that came true in the last processEvents
    // still counts as met. With a predicate that is never true, Spin is a pause of the given
    // length that keeps serving the event loop.
    return done();
}

// A registrar that accepts every REGISTER over TCP, notes when each INVITE arrives (and its bytes)
// and answers it with 100 Trying; a CANCEL gets its 200 and the INVITE its 487, so one engine can
// place call after call.
class WireWatch {
public:
    // Binds to loopback with port 0, so the kernel picks a free port and getsockname reads it back
    // for port(). The thread starts last, when the socket is listening and every member is built,
    // because Run uses them at once.
    WireWatch()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] { Run(); });
    }
    ~WireWatch()
    {
        // Run looks at the flag at least every 50 ms when idle, so the join is short. The listener
        // is closed after the join because the thread polls it until then.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::atomic<int64_t> inviteAt{0};  // steady clock nanoseconds of the latest INVITE
    std::atomic<int> cancels{0};       // CANCELs answered
    // Returns a copy made under the lock, since the listener thread replaces the string with each
    // INVITE.
    std::string LastInvite() const
    {
        std::lock_guard lock(mutex_);
        return lastInvite_;
    }

private:
    // Returns the first header line of that name, name included and line end left out, such as
    // "CSeq: 20 INVITE", or an empty string. The search starts with a line break, so the name
    // matches at the start of a line and never in the request line. Case matters, and compact
    // header forms are not found.
    static std::string Header(const std::string& message, const std::string& name)
    {
        const size_t at = message.find("\r\n" + name + ":");
        if (at == std::string::npos) return {};
        const size_t end = message.find("\r\n", at + 2);
        return message.substr(at + 2, end - at - 2);
    }
    // Echoes Via, From, To, Call-ID and CSeq, by which the engine matches a reply to its request.
    // The To tag is the same in each reply, so the 100 and the 487 to one INVITE agree. A
    // non-empty `extra` must end with its own line break, because Content-Length follows directly.
    static std::string Reply(const std::string& request, const std::string& status, const std::string& cseq,
                             const std::string& extra = {})
    {
        return "SIP/2.0 " + status + "\r\n" + Header(request, "Via") + "\r\n" + Header(request, "From") + "\r\n" +
               Header(request, "To") + ";tag=w\r\n" + Header(request, "Call-ID") + "\r\n" + cseq + "\r\n" + extra +
               "Content-Length: 0\r\n\r\n";
    }
    // The head must still contain the line break after its last header, because Header looks for
    // it to end the line. "Content-Length: 142" gives 142, as strtoul skips the blank after the
    // colon; without the header the body counts as empty.
    static size_t BodyLength(const std::string& head)
    {
        const std::string length = Header(head, "Content-Length");
        return length.empty() ? 0 : std::strtoul(length.c_str() + length.find(':') + 1, nullptr, 10);
    }
    // Runs on the listener thread. `now` was taken by Run straight after the read, so splitting
    // and parsing the message do not add to the measured time. A request of another kind, such as
    // the ACK that follows the 487, leaves the reply empty and nothing is written.
    void Answer(int fd, const std::string& message, int64_t now)
    {
        std::string reply;
        const std::string cseq = Header(message, "CSeq");
        if (message.starts_with("REGISTER ")) {
            // The request's own Contact goes back with a lifetime of 600 seconds, which is how a
            // registrar confirms the binding.
            reply = Reply(message, "200 OK", cseq, Header(message, "Contact") + ";expires=600\r\n");
        } else if (message.starts_with("INVITE ")) {
            inviteAt = now;
            {
                std::lock_guard lock(mutex_);
                lastInvite_ = message;
            }
            pending_ = message;
            reply = Reply(message, "100 Trying", cseq);
        } else if (message.starts_with("CANCEL ")) {
            reply = Reply(message, "200 OK", cseq);
            // A CANCEL is a transaction of its own, so two replies are due: the 200 carries the
            // CANCEL's CSeq, the 487 is built from the kept INVITE with that one's Via and CSeq.
            // Clearing pending_ means a repeated CANCEL gets just its 200. No lock is needed, as
            // pending_ is used by this thread alone.
            if (!pending_.empty()) {
                reply += Reply(pending_, "487 Request Terminated", Header(pending_, "CSeq"));
                pending_.clear();
            }
            ++cancels;
        }
        if (!reply.empty()) (void)!write(fd, reply.data(), reply.size());
    }
    void Run()
    {
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        // The first buffer belongs to the listener and stays empty; it keeps the two vectors in
        // step, so that index i means the same connection in both.
        std::vector<std::string> buffers{std::string()};
        while (!stop_) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                fds.push_back({accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC), POLLIN, 0});
                buffers.emplace_back();
            }
            // A connection accepted just above has no revents yet, so it is passed over here and
            // read after the next poll.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char chunk[4096];
                const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0) continue;
                const auto now = Clock::now().time_since_epoch().count();
                std::string& b = buffers[i];
                b.append(chunk, static_cast<size_t>(n));
                // TCP keeps no message borders: one read may bring half a message or several.
                // Complete messages are taken off the front one by one, and a rest stays in the
                // buffer for the next read.
                for (size_t end; (end = b.find("\r\n\r\n")) != std::string::npos;) {
                    // `end` is where the blank line starts, and end + 2 keeps the last header's
                    // line break for BodyLength. With end at 400 and a body of 142 bytes, the
                    // message is 400 + 4 + 142 = 546 bytes long.
                    const size_t whole = end + 4 + BodyLength(b.substr(0, end + 2));
                    if (b.size() < whole) break;
                    const std::string message = b.substr(0, whole);
                    b.erase(0, whole);
                    Answer(fds[i].fd, message, now);
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string lastInvite_;
    std::string pending_;  // the INVITE awaiting its CANCEL
};

// Counts the calling thread alone, so the work of WireWatch and of other threads stays out. The
// value has meaning as the difference of two readings on the same thread.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The call command against a registrar of our own that notes the INVITE's arrival: `calls` calls
// one after the other on each of `engines` engines, the first call of an engine counted apart.
void InviteFigures(const std::string& folder, int engines, int calls = 1, const std::string& inviteFile = {})
{
    // The vectors can differ in length: a call whose INVITE does not arrive within 2 s still adds
    // its CPU and command time, but no INVITE time.
    std::vector<double> invites, commands, cpu, laterInvites, laterCpu;
    const std::string uri = BuildUserUri("123456789012", "4321", ServiceSettings::SipDomain());
    for (int run = 0; run < engines; ++run) {
        // The registrar and the two state variables are declared before the engine, so they
        // outlive it; the callback writes to the variables by reference.
        WireWatch wire;
        int registered = -1, session = -1;
        auto loaded = LoadedRtcEngine([&](uint64_t kind, int64_t lParam) {
            if (kind == kRtcRegistration) registered = UnpackRtcRecord(lParam).state;
            if (kind == kRtcSession) session = UnpackRtcRecord(lParam).state;
        });
        RtcEngine& engine = *loaded;
        if (engine.Start(folder) != 0) return;
        engine.Register(uri, "127.0.0.1:" + std::to_string(wire.port()), "TCP");
        // A failed registration costs this one run, whereas an engine that does not start ends the
        // function before anything is printed.
        if (!Spin([&] { return registered == 2; }, 5s)) continue;
        for (int call = 0; call < calls; ++call) {
            Spin([] { return false; }, 50ms);
            // Cleared before each call, or the wait below would take the previous call's INVITE
            // for this one's.
            wire.inviteAt = 0;
            // The CPU clock is read outside the begin and called marks, so its own cost does not
            // enter the wall-clock figure.
            const double cpuBefore = ThreadCpuMs();
            const auto begin = Clock::now();
            if (engine.Call(1, "+442079460000", 0) != 0) break;
            const auto called = Clock::now();
            const double cpuUsed = ThreadCpuMs() - cpuBefore;
            while (wire.inviteAt == 0 && Clock::now() - begin < 2s) std::this_thread::sleep_for(50us);
            // The wait above sleeps without serving the event loop, so an INVITE is counted when
            // it leaves without further help from this thread.
            if (wire.inviteAt != 0) {
                // inviteAt holds ticks of the same steady clock, so it turns back into a time
                // point comparable with `begin`. An INVITE noted 3,200,000 ns after it gives 3.2
                // ms.
                const double ms = Ms(Clock::time_point(Clock::duration(wire.inviteAt.load())) - begin);
                (call == 0 ? invites : laterInvites).push_back(ms);
            }
            (call == 0 ? cpu : laterCpu).push_back(cpuUsed);
            if (call == 0) commands.push_back(Ms(called - begin));
            if (call == 0 && run == 0 && !inviteFile.empty()) std::ofstream(inviteFile) << wire.LastInvite();
            // The predicate is never true, so this serves the event loop for the full 30 ms.
            Spin([&] { return wire.inviteAt != 0 && false; }, 30ms);  // its 100 Trying, so a CANCEL may go
            engine.HangUp();
            Spin([&] { return session == 5 || session == 0; }, 5s);
            // Forgets the end state of this call; otherwise the wait after the next HangUp would
            // be satisfied at once.
            session = -1;
        }
    }
    Print("call command to INVITE on the wire", invites);
    Print("  of which the call command itself", commands);
    Print("  window thread's CPU in the call command", cpu);
    // With one call per engine the later vectors are empty by design, so their lines are left out
    // instead of showing "no figure".
    if (calls > 1) {
        Print("later calls: call command to INVITE", laterInvites);
        Print("later calls: CPU in the call command", laterCpu);
    }
}

// Uses a new engine for each of 7 runs, so every start and registration is a first one. The call
// command is then measured by InviteFigures against its own registrar, not against the service
// given here.
void EngineFigures(const std::string& folder, const LocalServiceProcess& service)
{
    std::vector<double> starts, registrations, options;
    const std::string uri = BuildUserUri("123456789012", "4321", ServiceSettings::SipDomain());
    const std::string proxy = "127.0.0.1:" + std::to_string(service.sipPort());
    for (int run = 0; run < 7; ++run) {
        int registered = -1;
        auto loaded = LoadedRtcEngine([&](uint64_t kind, int64_t lParam) {
            if (kind == kRtcRegistration) registered = UnpackRtcRecord(lParam).state;
        });
        RtcEngine& engine = *loaded;
        auto begin = Clock::now();
        if (engine.Start(folder) != 0) return;
        starts.push_back(Ms(Clock::now() - begin));

        begin = Clock::now();
        // Taken just before Register and against the same port, this shows how much of the
        // registration time is the registrar's bare answer. An unanswered OPTIONS adds no sample,
        // so its 2 s time-out does not distort the median.
        if (up::SipOptionsAnswered("127.0.0.1", service.sipPort(), 2s)) options.push_back(Ms(Clock::now() - begin));

        begin = Clock::now();
        engine.Register(uri, proxy, "TCP");
        if (Spin([&] { return registered == 2; }, 5s)) registrations.push_back(Ms(Clock::now() - begin));
        engine.PrepareShutdown();
        // Never true, so it is a fixed 300 ms in which the event loop can handle what
        // PrepareShutdown set going, before the engine goes out of scope.
        Spin([&] { return !engine.Running() && false; }, 300ms);
    }
    Print("engine start (core made and started)", starts);
    Print("registrar OPTIONS round trip", options);
    Print("Register to registered (timer 8 to Ready)", registrations);
    InviteFigures(folder, 7);
}

// Finds a line such as "VmRSS:   51234 kB"; atol skips the blanks after the 6-character label and
// stops at the unit, giving 51234. If the process is gone or the line is absent, the result is 0.
long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The second field is the program's name in parentheses and may itself contain blanks or
    // parentheses, so counting starts after the last closing one. Skipping two characters lands on
    // field 3, which is why the loop begins at 3; fields 14 and 15 are user and system time in
    // clock ticks.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    // At 100 ticks a second, 150 user and 50 system ticks make 2.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads every log file afresh on each call, so it suits polling of small logs. The comma ties the
// match to the start of a field, but not to its end: "STR" also matches a longer word that begins
// with it. Until the Logs folder exists, the error code makes the loop empty and the answer false.
bool LogHas(const std::string& folder, const std::string& event)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder + "/Logs", ec)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("," + event) != std::string::npos) return true;
    }
    return false;
}

void PhoneFigures(const std::string& root, int callSeconds)
{
    // The phone is expected in the same folder as this benchmark. The path is made absolute here,
    // before the working directory changes.
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string vellicor = (self.parent_path() / "vellicor").string();
    const std::string folder = root + "/phone";
    fs::create_directories(folder + "/run");
    // A runtime directory named by XDG_RUNTIME_DIR must be accessible to its owner alone.
    fs::permissions(folder + "/run", fs::perms::owner_all);
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Settings", "UserLogging", 1);
    // The working directory belongs to the whole process; it is moved to the phone's folder for
    // the spawn and put back right after, even when the spawn failed.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    up::SpawnOptions spawn;
    spawn.argv = {vellicor, "-T", "-B123456789012", "-P4321", "-N+442079460000", "-C" + std::to_string(callSeconds)};
    spawn.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder + "/run"};
    spawn.outputFile = folder + "/output.log";
    auto phone = up::ChildProcess::Spawn(spawn, nullptr);
    fs::current_path(previous);
    if (!phone) return;
    auto waitFor = [&](const char* event, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (!LogHas(folder, event) && Clock::now() < end) std::this_thread::sleep_for(20ms);
        return LogHas(folder, event);
    };
    if (!waitFor("LGI", 20s)) {
        std::printf("vellicor did not register\n");
        return;
    }
    std::this_thread::sleep_for(2s);  // registered and idle; the call follows 5 s after registration
    const long idleKb = RssKb(phone->pid());
    if (!waitFor("STR", 20s)) {
        std::printf("vellicor's call was not connected\n");
        return;
    }
    // The baseline is taken once the call is connected, so start-up and registration are not
    // charged to the call.
    const double cpuAtStart = CpuSeconds(phone->pid());
    const auto callStart = Clock::now();
    long callKb = 0;
    // Ends at the logged END or after 75 s, which leaves the default call of 60 s a margin of 15
    // s. The peak comes from samples 200 ms apart, and a reading of 0 from an ended process cannot
    // lower it.
    while (!LogHas(folder, "END") && Clock::now() - callStart < 75s) {
        callKb = std::max(callKb, RssKb(phone->pid()));
        std::this_thread::sleep_for(200ms);
    }
    // Read before the Wait below, because the /proc entry disappears once the child has been
    // reaped.
    const double cpu = CpuSeconds(phone->pid()) - cpuAtStart;
    const double seconds = std::chrono::duration<double>(Clock::now() - callStart).count();
    phone->Wait(20s);
    std::printf("%-44s %8.1f MB\n", "vellicor resident, registered and idle", idleKb / 1024.0);
    std::printf("%-44s %8.1f MB\n", "vellicor resident, in the call (peak)", callKb / 1024.0);
    // With 1.2 s of CPU over 60 s this prints 2.00%.
    std::printf("%-44s %8.2f s CPU over %.1f s = %.2f%% of one core\n", "vellicor in a PCMU call", cpu, seconds,
                100.0 * cpu / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Only the call command, many times and without the local service: for profiling it.
    if (argc > 1 && std::string(argv[1]) == "--invite-only") {
        PrivateHome home;
        // Defaults to 30 engines with one call each. An argument that is not a number becomes 0,
        // which runs nothing and prints "no figure".
        InviteFigures((home.data() / "engine").string(), argc > 2 ? std::atoi(argv[2]) : 30,
                      argc > 3 ? std::atoi(argv[3]) : 1, argc > 4 ? argv[4] : "");
        return 0;
    }
    std::string error;
    auto service = LocalServiceProcess::Start(&error);
    if (!service) {
        std::printf("the local service did not start: %s\n", error.c_str());
        return 1;
    }
    // Only the phone's memory and call figures, with a call of the given length.
    if (argc > 2 && std::string(argv[1]) == "--call-only") {
        // Without a number of seconds the option is not recognised here and the full set of
        // figures runs.
        PhoneFigures(service->stateDir(), std::atoi(argv[2]));
        return 0;
    }
    EngineFigures(service->stateDir() + "/engine", *service);
    PhoneFigures(service->stateDir(), 60);
    return 0;
}
