#pragma once
// A value that the window thread and the service worker threads both read and write: every access
// is a copy taken or stored under its own lock.
#include <mutex>
#include <utility>

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs f on the value under the lock; for changes that read and write together.
    template <class F>
    auto With(F&& f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
