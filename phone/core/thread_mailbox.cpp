#include "core/thread_mailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include <QMetaObject>
#include <QSocketNotifier>

ThreadMailbox::ThreadMailbox(QObject* owner)
    : owner_(owner), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      notifier_(std::make_unique<QSocketNotifier>(wake_, QSocketNotifier::Read))
{
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Deliver(); });
}

ThreadMailbox::~ThreadMailbox()
{
    QSocketNotifier* notifier = notifier_.release();
    notifier->setEnabled(false);
    // Ended by one of its own calls: the notifier is still inside its signal.
    if (*delivering_) notifier->deleteLater();
    else delete notifier;
    *delivering_ = false;
    close(wake_);
}

void ThreadMailbox::Post(std::function<void()> call)
{
    if (std::this_thread::get_id() == ownerThread_) {
        QMetaObject::invokeMethod(owner_, std::move(call), Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    const uint64_t one = 1;
    // Only a counter at its limit refuses a write, and then a wake-up is already pending.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void ThreadMailbox::Deliver()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(mutex_);
        calls.swap(calls_);
    }
    const std::shared_ptr<bool> delivering = delivering_;
    *delivering = true;
    for (auto& call : calls) {
        call();
        if (!*delivering) return;  // the mailbox went with its owner
    }
    *delivering = false;
}
