#pragma once
// A named mutex across the user's processes: a lock file in the runtime folder held with flock.
// The lock ends with the process, so a crashed holder never blocks the next start.
#include <string>

namespace platform {

class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);  // tries to take it at once
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    // False when another process holds it (ERROR_ALREADY_EXISTS).
    bool owned() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

}  // namespace platform
