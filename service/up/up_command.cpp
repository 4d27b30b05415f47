/*
 * Runs the local service in the foreground for one command. RunUpCommand reads the arguments,
 * blocks the stop and child signals, starts LocalService, prints the ready line and hands over to
 * RunUntilStopped, which turns a signal or an ended part into the exit status. The mask must be in
 * place before Start, and Stop follows whether Start succeeded or not.
 */
#include "up_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "local_service.h"
#include "web/command_line.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kStartTimeout{10};

int Usage(FILE* to, int status)
{
    std::fputs("usage: pelmora-service up [--state DIR]\n"
               "  Starts the web server, the SIP registrar (Kamailio) and the SIP gateway on free\n"
               "  loopback ports, points the phone of $XDG_CONFIG_HOME at them, prints\n"
               "  \"ready web=HOST:PORT sip=HOST:PORT https=HOST:PORT\" and runs until SIGINT or\n"
               "  SIGTERM. --state keeps the database, logs and recordings in DIR (default:\n"
               "  ~/.local/state/pelmora-service, the folder `admin` and `web` use too).\n"
               "  Other SIP clients register as ACCOUNT_PIN_P with the digest credentials the\n"
               "  phone gets: pelmora-reg get 'HKCU\\Software\\Zephlin\\Pelmora\\Service'\n"
               "  'Profile Account' (likewise 'Profile Password', 'SIP Domain').\n",
               to);
    return status;
}

// Blocks until SIGINT or SIGTERM (0) or until a part of the service ends by itself (1).
int RunUntilStopped(int signalFd, up::LocalService& service)
{
    for (;;) {
        pollfd entry{signalFd, POLLIN, 0};
        if (poll(&entry, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        signalfd_siginfo info;
        // A short or failed read brings no complete signal record, so poll waits again.
        if (read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) return 0;
        // Only SIGCHLD is left here. When EndedPart has nothing to report, the wait goes on.
        if (const auto ended = service.EndedPart()) {
            std::fprintf(stderr, "pelmora-service: %s\n", ended->c_str());
            return 1;
        }
    }
}

}  // namespace

int RunUpCommand(int argc, char** argv)
{
    std::string stateDir;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing --state without a value fails this test and ends in the usage text with
        // status 2.
        if (argument == "--state" && i + 1 < argc) {
            stateDir = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            return Usage(stdout, 0);
        } else {
            return Usage(stderr, 2);
        }
    }

    // Before any thread or child exists: the signals are read from a descriptor, and every
    // thread of the web server inherits the mask, so none of them is interrupted by one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    // A signal must be blocked to reach signalFd; unblocked, SIGINT would end the process before
    // Stop could run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("pelmora-service: signalfd");
        return 1;
    }

    // The folder `admin` opens when it is given none, so the cards it changes are the ones served.
    if (stateDir.empty()) stateDir = service::DefaultStateFolder();
    std::error_code ec;
    // With /srv as the working directory, data/../run becomes /srv/run. Only the text is
    // normalised; symbolic links are not followed.
    stateDir = fs::absolute(stateDir, ec).lexically_normal().string();

    int status = 0;
    {
        // The inner block destroys the service before signalFd is closed.
        up::LocalService service(stateDir);
        std::string error;
        if (service.Start(kStartTimeout, &error)) {
            const auto& a = service.addresses();
            std::printf("ready web=%s:%d sip=%s:%d https=%s:%d\n", a.host.c_str(), a.webPort, a.host.c_str(),
                        a.sipPort, a.host.c_str(), a.httpsPort);
            // Standard output is fully buffered on a pipe, so without the flush a waiting reader
            // would not see the line yet.
            std::fflush(stdout);
            status = RunUntilStopped(signalFd, service);
        } else {
            std::fprintf(stderr, "pelmora-service: %s\n", error.c_str());
            status = 1;
        }
        service.Stop();
    }
    close(signalFd);
    return status;
}
