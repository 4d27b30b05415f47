/*
 * Runs every session on a worker thread and joins them all in the destructor. The Start methods
 * set the shared flags first, then pass StartWorker a lambda that uses this client, so no worker
 * may outlive it. mutex_ guards shuttingDown_ and the worker list; logOnCount_ lets a thread
 * notice that a later log-on has replaced its own.
 */
#include "service/service_client.h"

#include "service/account_session.h"
#include "service/account_token.h"
#include "service/log_on_sequence.h"
#include "service/make_call_session.h"
#include "service/popups_session.h"
#include "service/proxy_discovery.h"
#include "service/page_request.h"
#include "service/service_request.h"
#include "service/web_transfer_loader.h"

ServiceClient::ServiceClient(ServiceHost host) : host_(std::move(host)) {}

// The order matters. Once shuttingDown_ is set StartWorker adds nothing, so the list can be joined
// without the lock, which workers still need for Pause. Transfers and prompts are cancelled before
// the joins, or these would wait for them. The cancel flag is process-wide and is therefore
// cleared again, and the token key goes last, when no worker is left.
ServiceClient::~ServiceClient()
{
    state.stopRequested = true;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
    }
    wake_.notify_all();
    ServiceRequest::SetCancelled(true);
    if (host_.cancelPrompts) host_.cancelPrompts();
    for (Worker& worker : workers_) worker.thread.join();
    ServiceRequest::SetCancelled(false);
    state.tokenKey.Release();
}

bool ServiceClient::Pause(std::chrono::milliseconds d)
{
    std::unique_lock lock(mutex_);
    // The predicate's value comes back negated: true after the full wait, false as soon as
    // shuttingDown_ is set. A spurious wake-up just waits on.
    return !wake_.wait_for(lock, d, [this] { return shuttingDown_; });
}

bool ServiceClient::ShuttingDown() const
{
    std::lock_guard lock(mutex_);
    return shuttingDown_;
}

bool ServiceClient::StartWorker(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    if (shuttingDown_) return false;
    // Threads that have ended are joined here, so the list stays as short as the running ones.
    for (auto it = workers_.begin(); it != workers_.end();) {
        // done is the thread's last step and needs no lock, so this join under mutex_ is brief.
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([work = std::move(work), done] {
                                  work();
                                  done->store(true);
                              }),
                              done});
    return true;
}

void ServiceClient::StartLogOn()
{
    state.searching = true;
    state.stopRequested = false;
    if (host_.searchingChanged) host_.searchingChanged();
    // Raising the count overtakes earlier threads: one started with 1 compares it with 2 and ends.
    const uint64_t logOn = ++logOnCount_;
    // A log-on started before the window's first paint (an unattended run) opens the web module
    // ahead of the SIP engine's.
    StartLoadingWebTransfer();
    StartWorker([this, logOn] { LogOnThread(*this, logOn); });
}

void ServiceClient::StartProxyDiscovery(uint64_t logOn)
{
    // An overtaken log-on leaves before touching flags the later one uses.
    if (logOn != CurrentLogOn()) return;
    state.searching = true;
    state.stopRequested = false;
    if (host_.searchingChanged) host_.searchingChanged();
    StartWorker([this, logOn] { ProxyDiscoveryThread(*this, logOn); });
}

void ServiceClient::StartMakeCallSession()
{
    // Counted before it starts, so that a log-off right after the call is placed sees it running.
    ++state.makeCallSessions;
    const bool started = StartWorker([this] {
        MakeCallSession(*this);
        // Lowered before the callback, so the host no longer counts this session.
        --state.makeCallSessions;
        if (host_.sessionEnded) host_.sessionEnded();
    });
    if (!started) --state.makeCallSessions;
}

void ServiceClient::StartAccountSession(bool withCallPoint, bool callRecord)
{
    if (state.accountSessionBusy) return;
    // Cleared first, so a session without a call point doesn't send the previous one's.
    state.callPointText.Set(std::string());
    if (withCallPoint) {
        std::string report = CallPointReport(state);
        EncodeToken(state, report);
        state.callPointText.Set("&CP=" + report);
    }
    // Set here as well, so a second start before the thread runs is refused too.
    state.accountSessionBusy = true;
    StartWorker([this, callRecord] { AccountSession(*this, callRecord); });
}

void ServiceClient::StartPopupsSession()
{
    StartWorker([this] { PopupsSession(*this); });
}

void ServiceClient::FetchPage(const std::string& url, std::function<void(bool ok, std::string body)> done)
{
    StartWorker([this, url, done = std::move(done)] {
        ServiceRequest request;
        if (const std::optional<RequestValues> values = PageRequest(url, Settings().proxy)) request.Send(*values);
        if (!host_.runOnWindowThread) return;
        // The queued call holds its own copy of done and the body, as request ends with this
        // worker.
        host_.runOnWindowThread([done, ok = request.succeeded, body = std::move(request.body)]() mutable {
            done(ok, std::move(body));
        });
    });
}
