#pragma once
// Ports and answers on loopback: a free port, and whether a server there answers yet.
#include <chrono>
#include <string>

namespace up {

// A port that is free on host for TCP (and, when asked, for UDP too); 0 when none was found.
// The port is released again before return, so the program given it must bind it soon.
int FreeLoopbackPort(const std::string& host, bool udpToo);

// The first of count consecutive ports free on host for TCP and UDP (a media port and the ones
// after it that RTP, RTCP and a second stream take); 0 when none was found.
int FreeLoopbackPortBlock(const std::string& host, int count);

// A SIP OPTIONS over UDP answered with 200 within timeout.
bool SipOptionsAnswered(const std::string& host, int port, std::chrono::milliseconds timeout);

// An HTTP GET of path answered with any HTTP status line within timeout.
bool HttpAnswers(const std::string& host, int port, const std::string& path, std::chrono::milliseconds timeout);

}  // namespace up
