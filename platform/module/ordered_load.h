#pragma once
// Loads of modules, each on a thread of its own and one after another in the order they were
// asked for: two loads at once only queue on the dynamic loader's lock, in an order nobody chose.
#include <functional>
#include <future>

namespace platform {

// Runs `load` once every load asked for before it has ended; its future is ready when it has.
// The QCoreApplication of the time, when there is one, waits for the loads as it closes.
std::shared_future<void> LoadInOrder(std::function<void()> load);

}  // namespace platform
