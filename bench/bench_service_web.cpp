// Version checks (task=VV) answered per second by the web protocol server on loopback, asked by
// one client thread: over one kept-alive connection, with a new connection per request (as the
// phone's requests go), and with server and client pinned together to a single core.
#include <httplib.h>
#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "account_token.h"
#include "web_server.h"

namespace {

constexpr auto kRunTime = std::chrono::milliseconds(1500);

struct Figure {
    long answers = 0;
    long failures = 0;
    double seconds = 0;
};

Figure Run(int port, const std::string& target, bool keepAlive)
{
    Figure figure;
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(keepAlive);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kRunTime;
    while (std::chrono::steady_clock::now() < end) {
        const auto result = client.Get(target.c_str());
        if (result && result->status == 200 && result->body.rfind("[as:OK]", 0) == 0)
            ++figure.answers;
        else
            ++figure.failures;
    }
    figure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return figure;
}

void Print(const char* what, const Figure& figure)
{
    std::printf("%-44s %8.0f answers/s  (%ld answers, %ld failures)\n", what,
                figure.answers / figure.seconds, figure.answers, figure.failures);
}

}  // namespace

int main()
{
    char pattern[] = "/tmp/pelmora-bench-web-XXXXXX";
    const std::string stateDir = mkdtemp(pattern);
    service::WebServerOptions options;
    options.stateDir = stateDir;
    options.httpsPort = -1;
    options.service.passphrase = "zeph4601";
    std::string error;
    auto server = service::WebServer::Start(options, &error);
    if (!server) {
        std::fprintf(stderr, "bench_service_web: %s\n", error.c_str());
        return 1;
    }
    const service::TokenCodec codec(options.service.passphrase);
    const std::string target =
        "/Phone.asp?task=VV&key=" +
        *service::EncodeAccountToken(
            codec, {"123456789012", "4321", "4.60.EN.000.500.004", "127.0.0.1", "EN"}) +
        "&ver=4.60.EN.000.500.004";

    Run(server->port(), target, true);  // warm up
    Print("VV, one client thread, kept-alive connection", Run(server->port(), target, true));
    Print("VV, one client thread, new connection each", Run(server->port(), target, false));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // Every thread of the process, the server's included, onto the core this one runs on.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one);
    Print("VV, server and client on one core", Run(server->port(), target, true));

    server.reset();
    std::filesystem::remove_all(stateDir);
    return 0;
}
