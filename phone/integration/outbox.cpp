/*
 * Runs each send as a job on one worker thread, in the order of queuing. The job queue and two
 * flags are shared under one mutex, and one condition variable serves both directions: it wakes
 * the worker for new jobs and a waiting Flush when a job ends. Answers to copy-data sends go back
 * through the mailbox.
 */
#include "integration/outbox.h"

namespace {

// A client that takes longer than this to answer a notification counts as gone.
constexpr int kNotificationTimeoutMs = 2000;

}  // namespace

Outbox::Outbox(QObject* owner) : results_(owner), thread_([this] { Run(); }) {}

Outbox::~Outbox() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Outbox::Queue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void Outbox::Post(platform::ipc::WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam) {
    Queue([=] { platform::ipc::PostMessage(to, message, wParam, lParam); });
}

void Outbox::Broadcast(uint32_t message, uint64_t wParam, int64_t lParam) {
    Queue([=] { platform::ipc::BroadcastMessage(message, wParam, lParam); });
}

void Outbox::SendCopyData(platform::ipc::WindowHandle to, platform::ipc::WindowHandle from, uint64_t kind,
                          std::vector<uint8_t> data, Result done) {
    Queue([this, to, from, kind, data = std::move(data), done = std::move(done)] {
        std::optional<int64_t> answer;
        // Only jobs touch the set, so it needs no lock. With three notifications queued to a
        // stopped client, the first waits up to 2000 ms and the other two report no answer at
        // once.
        if (!unreachable_.contains(to)) answer = platform::ipc::SendCopyData(to, from, kind, data, kNotificationTimeoutMs);
        if (!answer) unreachable_.insert(to);
        if (!done) return;
        results_.Post([done, answer] { done(answer); });
    });
}

void Outbox::Flush() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return jobs_.empty() && !working_; });
}

void Outbox::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything was sent
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        working_ = true;
        // Others can queue while the job runs unlocked; working_ keeps Flush waiting although the
        // queue may already be empty.
        lock.unlock();
        job();
        lock.lock();
        working_ = false;
        wake_.notify_all();
    }
}
