#include "module/ordered_load.h"

#include <QCoreApplication>

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex mutex;
std::shared_future<void> last;               // under mutex
QCoreApplication* waitingApplication = nullptr;  // under mutex

// A load still running when the program ends would go on in libraries that exit is tearing
// down (OpenSSL's start-up in the web module crashed there), so the application waits for it
// as it closes, before exit begins.
void WaitForLoads()
{
    std::shared_future<void> pending;
    {
        std::lock_guard lock(mutex);
        pending = last;
        waitingApplication = nullptr;
    }
    if (pending.valid()) pending.wait();
}

}  // namespace

std::shared_future<void> LoadInOrder(std::function<void()> load)
{
    std::lock_guard lock(mutex);
    if (QCoreApplication* application = QCoreApplication::instance(); application && application != waitingApplication) {
        qAddPostRoutine(WaitForLoads);
        waitingApplication = application;
    }
    last = std::async(std::launch::async, [previous = last, load = std::move(load)] {
        if (previous.valid()) previous.wait();
        load();
    }).share();
    return last;
}

}  // namespace platform
