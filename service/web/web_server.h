#pragma once
// The web protocol server: Phone.asp and the pop-up pages over HTTP and HTTPS, each listener on
// its own thread (and its own pool of request threads), until Stop or destruction.
#include <memory>
#include <string>

#include "service_config.h"

namespace service {

struct WebServerOptions {
    std::string stateDir;  // database, TLS files, kept passphrase; created when missing
    std::string host = "127.0.0.1";
    int port = 0;       // 0 picks a free port
    int httpsPort = 0;  // 0 picks a free port; -1 runs no HTTPS listener
    // The HTTPS listener's address, once bound, ends the WEB list of service.otherWebServers: a
    // port picked here is known only then, and one picked before could be taken meanwhile.
    bool announceHttps = false;
    // Everything the answers carry. An empty passphrase takes the kept or a new one.
    ServiceConfig service;
};

class WebServer {
public:
    // Listening when it returns; nothing (and the reason in *error) when it cannot.
    static std::unique_ptr<WebServer> Start(const WebServerOptions& options, std::string* error);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Stops listening and waits for the requests in progress. Called again, does nothing.
    void Stop();

    const std::string& host() const;
    int port() const;
    int httpsPort() const;              // -1 when there is no HTTPS listener
    const std::string& caFile() const;  // the CA the HTTPS listener's certificate chains to
    const std::string& passphrase() const;
    const std::string& databaseFile() const;

private:
    struct Impl;
    explicit WebServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace service
