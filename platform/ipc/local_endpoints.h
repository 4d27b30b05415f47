#pragma once
// The endpoints of this process. A message for an endpoint of the calling thread is handed to it
// directly (a window that sends to itself must not wait on its own socket), and while a thread
// waits for a reply it keeps answering messages sent to its own endpoints, as a window does, so
// two windows sending to each other at once do not deadlock.
#include <chrono>
#include <optional>

#include "ipc/ipc.h"

namespace platform::ipc::local {

using Clock = std::chrono::steady_clock;

bool IsAlive(WindowHandle handle);
// True when the endpoint belongs to the calling thread; result holds its handler's answer.
bool SendOnThisThread(WindowHandle handle, const Message& message, std::optional<int64_t>& result);
// True when the endpoint belongs to the calling thread; the message is queued to its event loop.
bool PostOnThisThread(WindowHandle handle, const Message& message);
// Waits until fd is readable (true) or the deadline passes (false), serving this thread's
// endpoints meanwhile: sent messages are answered, posted ones wait for the event loop.
bool WaitReadable(int fd, Clock::time_point deadline);

}  // namespace platform::ipc::local
