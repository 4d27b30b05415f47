#include "module/ordered_load.h"

#include <mutex>
#include <utility>

namespace platform {

std::shared_future<void> LoadInOrder(std::function<void()> load)
{
    static std::mutex mutex;
    // At exit its destructor waits for the last load still running.
    static std::shared_future<void> last;
    std::lock_guard lock(mutex);
    last = std::async(std::launch::async, [previous = last, load = std::move(load)] {
        if (previous.valid()) previous.wait();
        load();
    }).share();
    return last;
}

}  // namespace platform
