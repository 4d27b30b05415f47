#pragma once
// Calls that other threads hand to the thread of a Qt object, run there in the order they came.
// Off that thread the hand-off is a mutex and an eventfd rather than Qt's queued call: Qt guards
// its event queues with locks the thread sanitizer cannot see, so every functor or event a worker
// posts through Qt counts there as shared without synchronisation. On the owner's own thread a
// call is simply queued behind the events already posted, as before. Which thread posts is told
// without asking Qt: QThread::currentThread() would adopt every worker thread that posts, giving
// it Qt thread data that its end must tear down again, racing the program's exit.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QSocketNotifier;

class ThreadMailbox {
public:
    // Made on owner's thread; calls run there while the mailbox lives (it goes before its owner).
    explicit ThreadMailbox(QObject* owner);
    ~ThreadMailbox();
    ThreadMailbox(const ThreadMailbox&) = delete;
    ThreadMailbox& operator=(const ThreadMailbox&) = delete;

    // From any thread.
    void Post(std::function<void()> call);

private:
    void Deliver();

    QObject* owner_;
    const std::thread::id ownerThread_ = std::this_thread::get_id();  // the thread it is made on
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    int wake_ = -1;  // eventfd, written once per call handed over
    std::unique_ptr<QSocketNotifier> notifier_;
    // Set while calls run; the destructor clears it, as one of them may end the owner.
    std::shared_ptr<bool> delivering_ = std::make_shared<bool>(false);
};
