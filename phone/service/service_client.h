#pragma once
// The service client of the main window: the service state, the token key and the worker threads
// of the log-on sequence, proxy discovery, call rate, account and pop-up sessions. Sessions start
// on the window thread; each runs on a thread of its own that owns its requests and reports
// through the host's callbacks. The destructor ends every worker (requests in progress are
// cancelled) before it returns.
#include <condition_variable>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/guarded.h"
#include "service/popup_store.h"
#include "service/service_host.h"
#include "service/service_state.h"
#include "service/session_settings.h"

class ServiceClient {
public:
    explicit ServiceClient(ServiceHost host);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    ServiceState state;
    PopupStore popups;
    const ServiceHost& host() const { return host_; }

    // The settings the next sessions use; set on the window thread before starting them.
    void SetSettings(const SessionSettings& settings) { settings_.Set(settings); }
    SessionSettings Settings() const { return settings_.Get(); }

    // Sets searching, clears stopRequested and starts the log-on sequence.
    void StartLogOn();
    // The same for proxy discovery (called by the log-on sequence of that log-on).
    void StartProxyDiscovery(uint64_t logOn);
    // Counts the log-ons started: the threads of an earlier one end and report nothing once a
    // later one started (a quick log-off and log-on never runs two sequences side by side).
    uint64_t CurrentLogOn() const { return logOnCount_.load(); }
    // The call-rate session for state.dialedNumber; counted in state.makeCallSessions while it runs.
    void StartMakeCallSession();
    // Does nothing while an account session runs.
    void StartAccountSession(bool withCallPoint, bool callRecord);
    void StartPopupsSession();
    // GETs a web page (a pop-up's) on a worker thread and hands the outcome to done on the window
    // thread: true with the body, or false.
    void FetchPage(const std::string& url, std::function<void(bool ok, std::string body)> done);

    // Waits up to d; false when the client is shutting down (the worker should end).
    bool Pause(std::chrono::milliseconds d);
    bool ShuttingDown() const;

private:
    // False when the client is shutting down and starts nothing.
    bool StartWorker(std::function<void()> work);

    ServiceHost host_;
    Guarded<SessionSettings> settings_;
    std::atomic<uint64_t> logOnCount_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool shuttingDown_ = false;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;
};
