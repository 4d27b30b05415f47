// Window messages between two processes: finding a window, synchronous sends (round trips per
// second and their median), posts, and WM_COPYDATA blocks of the access interface's size and
// near the frame cap. Runs in a temporary runtime folder.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ipc/ipc.h"
#include "support/private_home.h"

namespace {

using namespace platform::ipc;
using Clock = std::chrono::steady_clock;

// Main posts kWmUser + 3, which must stay distinct from these two so that the peer counts it as a
// post.
constexpr uint32_t kEcho = kWmUser + 1;
constexpr uint32_t kCount = kWmUser + 2;
constexpr int kRounds = 20000;

// The receiving process: answers kEcho with wParam + 1 and kCount with the posts seen so far.
[[noreturn]] void Serve(int readyFd, int stopFd) {
    // QCoreApplication keeps references to argc and argv, so they are locals that live as long as
    // the application does.
    int argc = 1;
    char name[] = "bench_ipc_peer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int64_t posts = 0;
    WindowEndpoint endpoint("BenchClass", [&](const Message& m) -> int64_t {
        if (m.message == kEcho) return static_cast<int64_t>(m.wParam) + 1;
        if (m.message == kCount) return posts;
        if (m.message == kWmCopyData) return static_cast<int64_t>(m.data.size());
        ++posts;
        return 0;
    });
    // No byte is ever written to this pipe: the parent closing its end makes the read end
    // readable, and that quits the loop.
    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Sent after the endpoint exists, so the parent does not search for the window too early.
    const char ok = endpoint.isListening() ? 'y' : 'n';
    if (write(readyFd, &ok, 1) != 1) _exit(1);
    app.exec();
    // Leaves without running main's destructors in the child, so `home` is destroyed in the parent
    // alone.
    _exit(0);
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void SendRounds(WindowHandle peer, const char* what, const std::vector<uint8_t>* block) {
    std::vector<double> latencies;
    // Reserved up front so that no reallocation falls into the measured time.
    latencies.reserve(kRounds);
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const auto t = Clock::now();
        const auto result = block ? SendCopyData(peer, 0, 1, *block) : SendMessage(peer, kEcho, i, 0);
        latencies.push_back(Micros(Clock::now() - t));
        if (!result) {
            std::printf("%s: no answer at round %d\n", what, i);
            // Stops without figures, because the indexes below rely on a full set of kRounds
            // samples.
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Places just the wanted element: index 10,000 for the median, 19,800 for the 99th percentile.
    // The median is copied out before the second call reorders the vector.
    std::nth_element(latencies.begin(), latencies.begin() + kRounds / 2, latencies.end());
    const double median = latencies[kRounds / 2];
    std::nth_element(latencies.begin(), latencies.begin() + kRounds * 99 / 100, latencies.end());
    std::printf("%-28s %9.0f per second, median %6.1f us, 99th percentile %6.1f us\n", what,
                kRounds / seconds, median, latencies[kRounds * 99 / 100]);
}

}  // namespace

int main() {
    PrivateHome home;
    int ready[2], stop[2];
    // Both pipes must exist before the fork, so that each process inherits them.
    if (pipe(ready) != 0 || pipe(stop) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(stop[1]);  // so that the parent closing its end is seen as the end
        Serve(ready[1], stop[0]);
    }
    close(stop[0]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') return 1;

    const auto findStart = Clock::now();
    const WindowHandle peer = FindWindow("BenchClass");
    std::printf("%-28s %9.1f us\n", "FindWindow", Micros(Clock::now() - findStart));

    SendRounds(peer, "SendMessage", nullptr);
    const std::vector<uint8_t> accessInfo(390, 7);
    SendRounds(peer, "SendCopyData 390 bytes", &accessInfo);
    const std::vector<uint8_t> large(60 * 1024, 7);
    SendRounds(peer, "SendCopyData 60 KiB", &large);

    const auto postStart = Clock::now();
    for (int i = 0; i < kRounds; ++i) PostMessage(peer, kWmUser + 3, i, 0);
    // Posts return no answer, so this synchronous request keeps the clock running until the peer
    // has replied with its count. The 30 s limit allows for a long queue; -1 is printed if no
    // answer comes.
    const auto delivered = SendMessage(peer, kCount, 0, 0, 30000);
    const double postSeconds = std::chrono::duration<double>(Clock::now() - postStart).count();
    std::printf("%-28s %9.0f per second (%lld of %d handled)\n", "PostMessage", kRounds / postSeconds,
                static_cast<long long>(delivered.value_or(-1)), kRounds);

    // Must come before waitpid: the peer runs until it sees this end closed, so waiting first
    // would block for good.
    close(stop[1]);
    waitpid(child, nullptr, 0);
    return 0;
}
