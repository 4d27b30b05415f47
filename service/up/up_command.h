#pragma once
// pelmora-service up [--state DIR]: the web server, Kamailio and the SIP gateway on free loopback
// ports, the phone of $XDG_CONFIG_HOME pointed at them, one "ready ..." line on standard output,
// then running until SIGINT or SIGTERM.
int RunUpCommand(int argc, char** argv);
