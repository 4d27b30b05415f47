#pragma once
// The three parts of the local calling service, started together on loopback and stopped
// together: the web protocol server (in this process), Kamailio and the gateway (children).
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"

namespace service {
class WebServer;
}

namespace up {

struct LocalServiceAddresses {
    std::string host;
    int webPort = 0;
    int sipPort = 0;
    int httpsPort = 0;
};

class LocalService {
public:
    explicit LocalService(std::string stateDir);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Starts all three and waits (at most timeout) until each answers: the web server a GET,
    // Kamailio an OPTIONS, the gateway its registration. False, with the reason in *error; what
    // was started is stopped again by Stop or the destructor.
    bool Start(std::chrono::milliseconds timeout, std::string* error);
    const LocalServiceAddresses& addresses() const { return addresses_; }

    // Stops Kamailio, as an operator's stop of the registrar would: every proxy it serves refuses,
    // and its registrations are gone.
    void StopRegistrar();
    // Starts it again (the phones register again by themselves) and has the gateway register
    // again. False, with the reason in *error, when either does not. On the thread that started
    // the service: its children end with the thread that started them.
    bool StartRegistrar(std::string* error);
    // The two, downFor apart.
    bool RestartRegistrar(std::chrono::milliseconds downFor, std::string* error);
    // The part that has ended by itself, if any (call when SIGCHLD arrives).
    std::optional<std::string> EndedPart();
    // Gateway first (it unregisters and charges open calls), then Kamailio, then the web server.
    void Stop();

private:
    enum class RegistrarAnswer { Answered, Ended, Silent };

    bool StartKamailio(std::string* error);
    // With the proxies of addresses_.sipPort; takes its own ports.
    bool StartWebServer(std::string* error);
    // Until Kamailio answers an OPTIONS, ends by itself, or the deadline.
    RegistrarAnswer AwaitRegistrar(std::chrono::steady_clock::time_point deadline);
    bool StartGateway(std::string* error);
    bool WaitForGateway(std::chrono::steady_clock::time_point deadline, std::string* error);
    std::string StatePath(const std::string& name) const;

    std::string stateDir_;
    LocalServiceAddresses addresses_;
    std::string passphrase_, sipDomain_, profileAccount_, profilePassword_, gatewayUser_, gatewayPassword_;
    std::unique_ptr<service::WebServer> web_;
    std::optional<ChildProcess> kamailio_;
    std::optional<ChildProcess> gateway_;
};

}  // namespace up
