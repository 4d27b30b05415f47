#pragma once
// Kamailio as the service's registrar and proxy: its config filled in from the template kept in
// service/sip/kamailio.cfg, and the command that runs it unprivileged in the foreground.
#include <optional>
#include <string>

#include "child_process.h"

namespace up {

struct KamailioSettings {
    std::string address;          // the loopback address it listens on, UDP and TCP
    int port = 0;
    std::string domain;           // SIP domain and realm
    std::string runtimeDir;       // pid file and control socket
    std::string profileAccount;   // the phones' placeholder credentials
    std::string profilePassword;
    std::string gatewayUser;      // the gateway's own credentials
    std::string gatewayPassword;
};

// The template with every @NAME@ field filled in. Nothing, with the reason in *error, when a
// value holds a character that could change the config's meaning (only letters, digits and
// ".-_" are taken; the runtime folder may be any path without quotes or backslashes).
std::optional<std::string> FillKamailioConfig(const std::string& configTemplate, const KamailioSettings& settings,
                                              std::string* error);

// The template built into this program.
const std::string& KamailioConfigTemplate();

// Where kamailio is installed: on PATH or in the sbin folders a user's PATH often lacks.
std::string KamailioProgram();

// Foreground, logging to stderr, small memory pools: what a loopback registrar needs.
SpawnOptions KamailioCommand(const std::string& configFile, const std::string& pidFile, const std::string& logFile);

}  // namespace up
