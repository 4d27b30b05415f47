// pelmora-service web as its own process: the ready line, answers, a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "account_token.h"
#include "service_fixture.h"
#include "support/private_home.h"

namespace {

// Runs the service in a forked child whose standard output is a pipe, and takes the HTTP port and
// CA path from the first line it prints. That port carries one request with an encoded account
// key, whose reply must name the SIP address from the command line. The codec's passphrase has to
// equal the child's.
TEST(WebCommand, PrintsItsPortsAnswersAndStopsOnSigterm)
{
    // Set up before the fork, so the child inherits the private environment.
    PrivateHome home;
    const std::string state = (home.root() / "state").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(PELMORA_SERVICE_PROGRAM, "pelmora-service", "web", "--state", state.c_str(),
              "--port", "0", "--https-port", "0", "--passphrase", "zeph4601", "--sip",
              "127.0.0.1:5090", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that dies silently gives end of file at once
    // instead of using up the poll's ten seconds.
    close(out[1]);
    pollfd readable{out[0], POLLIN, 0};
    const bool answered = poll(&readable, 1, 10000) == 1;  // a hung start fails, not blocks
    FILE* lines = fdopen(out[0], "r");
    char line[512] = {};
    const bool gotLine = answered && fgets(line, sizeof line, lines) != nullptr;
    fclose(lines);

    // Its matches point into line, which must stay unchanged while they are read.
    std::cmatch match;
    const bool ready = gotLine &&
                       std::regex_search(line, match,
                                         std::regex(R"(^web http=127\.0\.0\.1:(\d+) )"
                                                    R"(https=127\.0\.0\.1:(\d+) ca=(\S+)\n$)"));
    if (ready) {
        httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
        const service::TokenCodec codec("zeph4601");
        const auto key = *service::EncodeAccountToken(
            codec, {"123456789012", "4321", "4.60.EN.000.500.004", "127.0.0.1", "EN"});
        const auto reply = client.Get(("/Phone.asp?task=SP&key=" + key).c_str());
        ASSERT_TRUE(reply);
        EXPECT_EQ(service_test::Bracketed(reply->body, "PXY"), "1;127.0.0.1:5090:TCP");
        EXPECT_EQ(match[3].str(), state + "/tls/ca.pem");
    }
    // Readiness is asserted only after the wait, so a failed start still gets reaped.
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ready) << line;
    // Death by the signal itself fails here; the service must catch SIGTERM and exit with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
