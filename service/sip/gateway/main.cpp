// pelmora-gateway: answers the calls the local registrar routes to telephone numbers.
// pelmora-gateway --state DIR --proxy HOST:PORT --domain DOMAIN --user USER [--prompt FILE]
// The password comes in the environment (PELMORA_GATEWAY_PASSWORD), never on the command line.
// Prints "registered" on standard output once the registrar has accepted it, and again after
// SIGHUP has made it register anew; runs until SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "gateway.h"

namespace {

constexpr const char* kPasswordVariable = "PELMORA_GATEWAY_PASSWORD";
constexpr std::chrono::seconds kStopTimeout{2};

int Usage()
{
    std::fputs("usage: pelmora-gateway --state DIR --proxy HOST:PORT --domain DOMAIN --user USER"
               " [--prompt FILE]\n       (password in $PELMORA_GATEWAY_PASSWORD)\n",
               stderr);
    return 2;
}

bool ParseArguments(int argc, char** argv, gateway::GatewayOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--state") options.stateDir = value;
        else if (name == "--proxy") options.proxy = value;
        else if (name == "--domain") options.domain = value;
        else if (name == "--user") options.user = value;
        else if (name == "--prompt") options.promptFile = value;
        else return false;
    }
    return !options.stateDir.empty() && !options.proxy.empty() && !options.domain.empty() &&
           !options.user.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    gateway::GatewayOptions options;
    if (!ParseArguments(argc, argv, options)) return Usage();
    if (const char* password = std::getenv(kPasswordVariable)) options.password = password;
    unsetenv(kPasswordVariable);
    if (options.password.empty()) {
        std::fprintf(stderr, "pelmora-gateway: %s is not set\n", kPasswordVariable);
        return 2;
    }

    // Signals arrive as readable events beside the engine's timer: no handler races with it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    std::string error;
    auto gateway = gateway::Gateway::Create(options, &error);
    if (!gateway) {
        std::fprintf(stderr, "pelmora-gateway: %s\n", error.c_str());
        return 1;
    }
    gateway->OnRegistered([] {
        std::fputs("registered\n", stdout);
        std::fflush(stdout);
    });

    const int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long periodNs = std::chrono::nanoseconds(gateway::Gateway::kIteratePeriod).count();
    itimerspec period{{0, periodNs}, {0, periodNs}};
    timerfd_settime(timerFd, 0, &period, nullptr);

    // After a stop signal the loop goes on until the engine has shut down, at most kStopTimeout.
    std::optional<std::chrono::steady_clock::time_point> stopDeadline;
    pollfd fds[2] = {{timerFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    while (!(stopDeadline && (gateway->Stopped() || std::chrono::steady_clock::now() >= *stopDeadline))) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((fds[1].revents & POLLIN) && !stopDeadline) {
            signalfd_siginfo info{};
            (void)!read(signalFd, &info, sizeof info);
            if (info.ssi_signo == SIGHUP) {
                gateway->RegisterAgain();
            } else {
                gateway->BeginStop();
                stopDeadline = std::chrono::steady_clock::now() + kStopTimeout;
            }
        }
        if (fds[0].revents & POLLIN) {
            uint64_t expirations = 0;
            if (read(timerFd, &expirations, sizeof expirations) < 0) continue;
            gateway->Iterate();
        }
    }
    gateway.reset();
    close(timerFd);
    close(signalFd);
    return 0;
}
