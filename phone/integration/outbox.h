#pragma once
// Messages from the phone to other programs, sent in order on a thread of their own: a client that
// is slow, stopped or gone never holds up the window. Results come back on the owner's thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <QObject>

#include "core/thread_mailbox.h"
#include "ipc/ipc.h"

class Outbox {
public:
    using Result = std::function<void(std::optional<int64_t>)>;

    // owner: the object whose thread gets the results; it destroys the outbox before itself.
    explicit Outbox(QObject* owner);
    // Sends what is still queued (each bounded by its time-out), then ends the thread.
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void Post(platform::ipc::WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam);
    void Broadcast(uint32_t message, uint64_t wParam, int64_t lParam);
    // WM_COPYDATA sent synchronously; done gets the receiver's answer (nothing when it did not
    // answer in time or is gone) on the owner's thread.
    void SendCopyData(platform::ipc::WindowHandle to, platform::ipc::WindowHandle from, uint64_t kind,
                      std::vector<uint8_t> data, Result done);
    // Waits until everything queued so far was sent (tests, benchmarks).
    void Flush();

private:
    void Queue(std::function<void()> job);
    void Run();

    ThreadMailbox results_;  // to the owner's thread; outlives the outbox's thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool working_ = false;
    // Windows that did not answer in time: later sends to them fail at once, so a stopped client
    // costs one time-out, not one per queued notification. Outbox thread only.
    std::set<platform::ipc::WindowHandle> unreachable_;
    std::thread thread_;
};
