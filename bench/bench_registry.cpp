// Settings reads and committed writes per second from one process while a second process keeps
// reading the same hive; then reads while the second process writes, so that most reads miss
// the per-thread cache and go to the database. Runs in a temporary settings folder.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "support/private_home.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;
using Clock = std::chrono::steady_clock;

constexpr const char* kSection = "Software\\Zephlin\\Pelmora\\Settings";
constexpr int kNames = 32;
constexpr std::chrono::milliseconds kPhase{1500};

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("Entry" + std::to_string(i));
    return names;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Calls step(i) for the phase's duration; answers calls per second.
template <class Step>
double PerSecond(Step step)
{
    auto start = Clock::now();
    long count = 0;
    while (Clock::now() - start < kPhase) {
        for (int i = 0; i < 100; ++i)
            step(count++);
    }
    return count / Seconds(start);
}

struct Peer {
    pid_t pid;
    int control;  // one byte: go on to writing; closed: stop and report
    int report;
};

// The second process: reads until told to write, writes until told to stop (or a minute
// passes), then reports reads/s and writes/s.
[[noreturn]] void RunPeer(int control, int report)
{
    const std::vector<std::string> names = Names();
    std::optional<Key> key = Key::Open(Hive::CurrentUser, kSection);
    double rates[2] = {0, 0};
    long done = 0;
    bool writing = false;
    auto start = Clock::now();
    auto deadline = start + std::chrono::minutes(1);
    pollfd waiting{control, POLLIN, 0};
    while (key && Clock::now() < deadline) {
        for (int i = 0; i < (writing ? 10 : 1000); ++i, ++done) {
            if (writing)
                key->SetDword("PeerCounter", static_cast<uint32_t>(done));
            else
                key->GetDword(names[done % kNames]);
        }
        if (poll(&waiting, 1, 0) == 0)
            continue;
        char command = 0;
        if (writing || read(control, &command, 1) != 1)
            break;
        rates[0] = done / Seconds(start);
        writing = true;
        done = 0;
        start = Clock::now();
        waiting.revents = 0;
    }
    rates[1] = done / Seconds(start);
    ssize_t ignored = write(report, rates, sizeof rates);
    (void)ignored;
    _exit(0);
}

Peer StartPeer()
{
    int control[2], report[2];
    if (pipe(control) != 0 || pipe(report) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(control[1]);
        close(report[0]);
        RunPeer(control[0], report[1]);
    }
    close(control[0]);
    close(report[1]);
    return {pid, control[1], report[0]};
}

}  // namespace

int main()
{
    PrivateHome home;
    const std::vector<std::string> names = Names();

    Key settings = *Key::Create(Hive::CurrentUser, kSection);
    for (int i = 0; i < kNames; ++i)
        settings.SetDword(names[i], static_cast<uint32_t>(i));
    platform::reg::ResetConnections();  // before fork
    Peer peer = StartPeer();

    // As SettingsStore reads: open the section's key, then read the entry.
    auto openAndRead = [&](long i) { Key::Open(Hive::CurrentUser, kSection)->GetDword(names[i % kNames]); };
    double cachedReads = PerSecond(openAndRead);
    Key held = *Key::Open(Hive::CurrentUser, kSection);
    double heldReads = PerSecond([&](long i) { held.GetDword(names[i % kNames]); });
    double writes = PerSecond([&](long i) { held.SetDword(names[i % kNames], static_cast<uint32_t>(i)); });
    // As SettingsStore writes: create (find) the section's key, then set the entry.
    double createAndWrite = PerSecond([&](long i) {
        Key::Create(Hive::CurrentUser, kSection)->SetDword(names[i % kNames], static_cast<uint32_t>(i));
    });
    // Every read right after a write of our own: the cache never helps.
    double uncachedReads = PerSecond([&](long i) {
        if (i % 2 == 0)
            held.SetDword("Mine", static_cast<uint32_t>(i));
        else
            openAndRead(i);
    });

    char go = 'w';
    if (write(peer.control, &go, 1) != 1)
        return 1;
    double readsWhilePeerWrites = PerSecond(openAndRead);

    close(peer.control);
    double peerRates[2] = {0, 0};
    if (read(peer.report, peerRates, sizeof peerRates) != sizeof peerRates)
        peerRates[0] = peerRates[1] = 0;
    waitpid(peer.pid, nullptr, 0);
    platform::reg::ResetConnections();

    std::printf("registry: while a second process reads the hive (%.0f reads/s there):\n", peerRates[0]);
    std::printf("registry:   reads/s, open key + read value (as SettingsStore)   %10.0f\n", cachedReads);
    std::printf("registry:   reads/s, held key                                   %10.0f\n", heldReads);
    std::printf("registry:   committed writes/s, held key                        %10.0f\n", writes);
    std::printf("registry:   committed writes/s, create key + write              %10.0f\n", createAndWrite);
    std::printf("registry:   write + open/read pairs/s (reads from the database) %10.0f\n", uncachedReads / 2);
    std::printf("registry: while the second process writes (%.0f writes/s there):\n", peerRates[1]);
    std::printf("registry:   reads/s, open key + read value                      %10.0f\n", readsWhilePeerWrites);
    return 0;
}
