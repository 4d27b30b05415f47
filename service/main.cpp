// pelmora-service: the local calling service for the demo and the end-to-end tests.
#include <cstdio>
#include <cstring>

#include "up/up_command.h"
#include "web/commands.h"

namespace {

void PrintUsage(FILE* to)
{
    std::fputs("usage: pelmora-service up [--state DIR]\n"
               "       pelmora-service web [--state DIR] [--host H] [--port N] [--https-port N] ...\n"
               "       pelmora-service admin ...\n"
               "\n"
               "  up     web server, SIP registrar and gateway on free loopback ports; points the\n"
               "         phone of $XDG_CONFIG_HOME at them and prints one \"ready ...\" line\n"
               "  web    the web protocol server alone\n"
               "  admin  fills and inspects the service database\n",
               to);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const char* command = argv[1];
    // Each sub-command sees its own name as argv[0], as if it were a program of its own.
    if (std::strcmp(command, "up") == 0) return RunUpCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "web") == 0) return RunWebCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "admin") == 0) return RunAdminCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    std::fprintf(stderr, "pelmora-service: unknown command \"%s\"\n", command);
    PrintUsage(stderr);
    return 2;
}
