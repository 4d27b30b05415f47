// From "Log On" to discovery done against the local web protocol server on loopback: the whole
// log-on sequence and proxy discovery of the service client, against the same two requests
// (task=VV and task=SP) sent back to back, so the difference is what the client adds of its own;
// and the window thread's timer rate while a log-on hangs on a server that never answers.
// Prints figures only.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "core/phone_settings.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "service/account_token.h"
#include "service/service_client.h"
#include "service/service_request.h"
#include "support/private_home.h"
#include "web_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 200;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts a copy, so the caller's samples stay in round order; the vector must not be empty. For the
// 200 rounds it takes index 100, the upper of the two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For 200 samples this is index 190, the 191st smallest, so nine values lie above it in the order.
double Percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 95 / 100];
}

// A loopback port whose connections are accepted by the kernel and never answered.
int SilentPort(int* fd)
{
    *fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel chooses one, and getsockname below reports it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Listening is enough: the kernel completes the handshake for waiting connections by itself,
    // so the client connects, sends its request and then waits for an answer. The caller owns the
    // descriptor and closes it.
    listen(*fd, 8);
    socklen_t length = sizeof address;
    getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Timer ticks per second on this (the window's) thread for two seconds while a log-on waits on a
// silent server on its worker.
void WindowRateDuringStall(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int silentFd = -1;
    const int port = SilentPort(&silentFd);
    ServiceHost host;
    ServiceClient client(host);
    SessionSettings settings;
    settings.proxy.mode = 0;
    settings.webServer = "127.0.0.1:" + std::to_string(port);
    client.state.webServers.Set({settings.webServer, ""});
    client.SetSettings(settings);
    InitTokenKey(client.state);
    // Everything the log-on uses is set before this call. It has to return while the log-on is
    // still waiting, or the timer below would start late.
    client.StartLogOn();

    int ticks = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer frame;
    QObject::connect(&frame, &QTimer::timeout, [&] {
        ++ticks;
        // The end is checked on a tick, so the run lasts slightly over 2 s; the rate is therefore
        // divided by the time really elapsed. With 125 ticks in 2,000 ms it prints 62.5.
        if (elapsed.elapsed() >= 2000) app.quit();
    });
    frame.start(16);
    app.exec();
    std::printf("window thread during a stalled log-on: %.1f ticks/s of a 16 ms timer (62.5 expected)\n",
                ticks * 1000.0 / static_cast<double>(elapsed.elapsed()));
    // Closed before `client` is destroyed at the end of the function, which also drops the
    // connections still waiting on the port.
    close(silentFd);
}

}  // namespace

int main(int argc, char** argv)
{
    PrivateHome home;
    service::WebServerOptions options;
    options.stateDir = (home.root() / "state").string();
    options.httpsPort = -1;
    options.service.passphrase = "zeph4601";
    options.service.sipProxies = {{"127.0.0.1", 5060, "TCP"}};
    std::string error;
    auto server = service::WebServer::Start(options, &error);
    if (!server) {
        std::fprintf(stderr, "bench_logon: %s\n", error.c_str());
        return 1;
    }
    const std::string web = "127.0.0.1:" + std::to_string(server->port());
    SettingsStore::WriteString("Network", "Web Server", web);
    // Must be the same text as the passphrase given to the server above; change both together.
    SettingsStore::WriteString("Service", "Token Passphrase", "zeph4601");
    SettingsStore::WriteInt("Network\\Proxy", "Status", 0);

    std::vector<double> logOn, requests;
    for (int round = 0; round < kRounds; ++round) {
        // Put back each round, so that every log-on starts from the same stored value and not from
        // what the round before may have left.
        SettingsStore::WriteInt("Network\\Last Connect", "HTTPS", -1);
        // The mutex, the condition and the flag are declared before the client, so they outlive
        // it; the callback refers to them.
        std::mutex mutex;
        std::condition_variable done;
        bool obtained = false;
        ServiceHost host;
        host.proxiesObtained = [&] {
            std::lock_guard lock(mutex);
            obtained = true;
            done.notify_all();
        };
        ServiceClient client(host);
        PhoneSettings settings;
        std::vector<std::string> servers{std::string()};
        std::string current;
        settings.Load("EN", ServiceStateFields{current, servers, client.state.versionString});
        // Load fills the local `servers` and `current`, which are then handed to the client's
        // state. All of this preparation happens before the clock starts.
        client.state.webServers.Set(servers);
        client.state.current.Set(CurrentServer{current, false, 0});
        InitTokenKey(client.state);
        client.state.accountNumber.Set("123456789012");
        client.state.pin.Set("4321");
        client.SetSettings(SnapshotSessionSettings(settings, StartParameters{}));

        const auto start = Clock::now();
        client.StartLogOn();
        {
            std::unique_lock lock(mutex);
            // The predicate covers a callback that fires before the wait begins. This thread
            // blocks without an event loop, so the callback has to arrive from another thread or
            // from within StartLogOn.
            done.wait_for(lock, std::chrono::seconds(10), [&] { return obtained; });
        }
        logOn.push_back(Milliseconds(Clock::now() - start));

        // Read after the log-on, so that the comparison requests carry the token the client's
        // state holds by then.
        const std::string token = client.state.accountToken.Get();
        const std::string version = client.state.versionString;
        ProxySettings direct;
        direct.mode = 0;
        const auto requestStart = Clock::now();
        ServiceRequest vv, sp;
        // Each Send finishes before the next statement, since the results are read right after;
        // the sum is therefore two requests in sequence with no client logic between them.
        vv.Send(RequestValues{"Version Session", web, "Phone.asp?task=VV&key=" + token + "&ver=" + version, false, direct});
        sp.Send(RequestValues{"SipProxy", web, "Phone.asp?task=SP&key=" + token + "&ver=" + version, false, direct});
        requests.push_back(Milliseconds(Clock::now() - requestStart));
        // A round that timed out has already added its sample, but returning here means no figure
        // is printed from it.
        if (!obtained || !vv.succeeded || !sp.succeeded) {
            std::fprintf(stderr, "bench_logon: round %d failed\n", round);
            return 1;
        }
    }
    // A difference of medians, not a median of per-round differences: 6.5 ms for the log-on and
    // 4.0 ms for the requests give 2.5 ms.
    const double overhead = Median(logOn) - Median(requests);
    std::printf("log-on to discovery done (%d rounds): median %.2f ms, 95th percentile %.2f ms\n", kRounds,
                Median(logOn), Percentile95(logOn));
    std::printf("the same two requests alone:          median %.2f ms, 95th percentile %.2f ms\n",
                Median(requests), Percentile95(requests));
    std::printf("client's own share (median difference): %.2f ms (budget 50 ms)\n", overhead);
    // Runs last because it creates the process's QCoreApplication; the rounds above do without
    // one.
    WindowRateDuringStall(argc, argv);
    return 0;
}
