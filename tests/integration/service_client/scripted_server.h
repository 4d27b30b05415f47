#pragma once
// A loopback HTTP peer for the request tests: it accepts connections one at a time, records each
// request head and answers with whatever the test's script returns (raw bytes, so NUL bytes,
// truncated bodies and proxy answers are all possible). An empty reply closes without answering.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedServer {
public:
    using Script = std::function<std::string(const std::string& head)>;
    // With a byte delay the answer goes out one byte at a time, that long apart (a stalling server).
    // Holding, the connection stays open after the answer until the peer closes it (a server that
    // stalls after what it sent).
    explicit ScriptedServer(Script script, std::chrono::milliseconds byteDelay = std::chrono::milliseconds(0),
                            bool hold = false);
    ~ScriptedServer();

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Heads() const;

    // A complete answer with the given status line text and body.
    static std::string Answer(const std::string& status, const std::string& body,
                              const std::string& extraHeaders = "");

private:
    void Run();
    Script script_;
    std::chrono::milliseconds byteDelay_;
    bool hold_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// A port that accepts connections (the kernel completes them) but never answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port with nothing listening.
int UnusedPort();
