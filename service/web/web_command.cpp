// pelmora-service web: the web protocol server alone, in the foreground.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

#include "command_line.h"
#include "commands.h"
#include "money.h"
#include "web_server.h"

namespace {

using service::CommandLine;

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong.
void PrintUsage(FILE* to)
{
    std::fputs(
        "usage: pelmora-service web [options]\n"
        "  --state DIR        database, TLS files and passphrase (default "
        "~/.local/state/pelmora-service)\n"
        "  --host ADDRESS     address to listen on (default 127.0.0.1)\n"
        "  --port N           HTTP port; 0 picks a free one (default)\n"
        "  --https-port N     HTTPS port; 0 picks a free one (default), -1 none\n"
        "  --passphrase P     the 8-character token passphrase the phones use (default: the one\n"
        "                     kept in the state folder, or a new one kept there)\n"
        "  --sip HOST:PORT[:TRANSPORT]  a SIP proxy for the phones, repeatable, in order\n"
        "  --web HOST[:PORT]  another web server the phones may use, repeatable\n"
        "  --hosts NAME:ADDRESS  a hosts-file entry for the phones, repeatable\n"
        "  --retries N        the retry count the phones are told (default 3)\n"
        "  --phonecfg HEX     service switches: 100 available minutes, 200 pop-ups (default 300)\n"
        "  --notice URL       an http(s) address the phones open after the version check\n"
        "  --trigger AMOUNT   a balance below it opens the phone's account page (default 0)\n"
        "Prints \"web http=HOST:PORT https=HOST:PORT ca=FILE\" once listening; runs until\n"
        "SIGINT or SIGTERM.\n",
        to);
}

// Returns the exit status 2, so that callers can report and leave in one statement.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "pelmora-service web: %s\n", message.c_str());
    return 2;
}

}  // namespace

// Checks the options one by one into WebServerOptions, starts the server and then sleeps until a
// stop signal. The first bad option ends the run before anything is started. The exit status is 0
// for help and for a stop by signal, 2 for a bad command line or a failed start.
int RunWebCommand(int argc, char** argv)
{
    if (service::WantsHelp(argc, argv)) {
        PrintUsage(stdout);
        return 0;
    }
    const CommandLine args(argc, argv,
                           {"state", "host", "port", "https-port", "passphrase", "sip", "web",
                            "hosts", "retries", "phonecfg", "notice", "trigger"});
    if (!args.ok()) return Fail(args.error());
    // This command takes options only, so a stray word is refused with the usage text.
    if (!args.words().empty()) {
        PrintUsage(stderr);
        return 2;
    }

    service::WebServerOptions options;
    options.stateDir = args.Last("state").value_or(service::DefaultStateFolder());
    options.host = args.Last("host").value_or("127.0.0.1");
    if (auto port = args.Last("port")) {
        const auto value = service::ParseInteger(*port, 0, 65535);
        if (!value) return Fail("--port must be 0 to 65535");
        options.port = static_cast<int>(*value);
    }
    if (auto port = args.Last("https-port")) {
        // The lower bound is -1 here, unlike for --port, because -1 turns the HTTPS listener off.
        const auto value = service::ParseInteger(*port, -1, 65535);
        if (!value) return Fail("--https-port must be -1 to 65535");
        options.httpsPort = static_cast<int>(*value);
    }
    service::ServiceConfig& config = options.service;
    // Empty stands for "none given", the case in which ResolvePassphrase reads the kept one or
    // makes a new one.
    config.passphrase = args.Last("passphrase").value_or("");
    // The order on the command line is kept, as the phones are told the proxies in this order. A
    // bare host or the ";transport=" form is accepted too.
    for (const std::string& text : args.All("sip")) {
        auto proxy = service::ParseSipProxy(text);
        if (!proxy) return Fail("--sip " + text + ": expected HOST:PORT[:UDP|TCP|TLS]");
        config.sipProxies.push_back(*proxy);
    }
    for (const std::string& text : args.All("web")) {
        // The refused characters include brackets, so an IPv6 address in brackets cannot be given
        // here.
        if (text.empty() || text.find_first_of(";[] ") != std::string::npos)
            return Fail("--web " + text + ": expected HOST[:PORT]");
        config.otherWebServers.push_back(text);
    }
    for (const std::string& text : args.All("hosts")) {
        const size_t colon = text.find(':');
        // The first colon separates name and address, so the address may hold colons itself:
        // "pbx:::1" gives "pbx" and "::1". A missing colon or an empty name is refused.
        if (colon == 0 || colon == std::string::npos ||
            text.find_first_of(";[] ") != std::string::npos)
            return Fail("--hosts " + text + ": expected NAME:ADDRESS");
        config.hostsEntries.push_back({text.substr(0, colon), text.substr(colon + 1)});
    }
    if (auto retries = args.Last("retries")) {
        const auto value = service::ParseInteger(*retries, 0, 100);
        if (!value) return Fail("--retries must be 0 to 100");
        config.retries = static_cast<int>(*value);
    }
    if (auto phoneConfig = args.Last("phonecfg")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(phoneConfig->c_str(), &end, 16);
        // strtoul stops at the first character that is no hexadecimal digit, so anything left at
        // end makes the text invalid. An empty text leaves nothing over and needs its own check.
        // "200" becomes 0x200, which switches on pop-ups alone.
        if (phoneConfig->empty() || *end != '\0' || value > 0xFFFF)
            return Fail("--phonecfg must be a hexadecimal number");
        config.phoneConfig = static_cast<unsigned>(value);
    }
    if (auto notice = args.Last("notice")) {
        // rfind with position 0 tests for a prefix only. The scheme has to be in lower case.
        if ((notice->rfind("http://", 0) != 0 && notice->rfind("https://", 0) != 0) ||
            notice->find_first_of("[] ") != std::string::npos)
            return Fail("--notice must be an http:// or https:// address");
        config.versionNotice = *notice;
    }
    if (auto trigger = args.Last("trigger")) {
        const auto value = service::ParseMoney(*trigger);
        // Zero is allowed and means that no balance opens the account page.
        if (!value || *value < 0) return Fail("--trigger must be an amount such as 1.00");
        config.lowBalanceTrigger = *value;
    }

    // The listener threads inherit this mask, so the signals reach sigwait below only.
    sigset_t stopSignals;
    // The mask has to be set before Start creates any thread. A signal that arrives during the
    // start stays pending and is picked up by sigwait.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    auto server = service::WebServer::Start(options, &error);
    if (!server) return Fail(error);
    // Host and ports come from the running server, not from the options, because port 0 lets it
    // pick a free one.
    std::string ready = "web http=" + server->host() + ":" + std::to_string(server->port());
    // Without an HTTPS listener both the https and the ca field are left out of the line.
    if (server->httpsPort() > 0)
        ready += " https=" + server->host() + ":" + std::to_string(server->httpsPort()) +
                 " ca=" + server->caFile();
    std::printf("%s\n", ready.c_str());
    // Stdout is fully buffered when it is a pipe, so without the flush a program waiting for this
    // line would not see it while the server runs.
    std::fflush(stdout);

    int received = 0;
    // Blocks this thread until one of the two signals arrives. It is taken here synchronously, so
    // Stop runs as ordinary code and not inside a signal handler.
    sigwait(&stopSignals, &received);
    server->Stop();
    return 0;
}
