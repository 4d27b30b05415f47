#include "registry/deferred_writes.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "registry/hive_connection.h"
#include "registry/key_path.h"

namespace platform::reg::detail {
namespace {

using namespace std::chrono_literals;

// A deferring thread waits this long for a lock before it leaves the change to the writer:
// other writers' transactions are short, so this is met only when one holds the lock for long.
constexpr int kLockedWaitMs = 40;
constexpr int kAttempts = 2;  // a second one when the first found the file damaged and replaced it
// A program that ends while another holds the lock waits this long for its last changes.
constexpr auto kExitWait = 10s;
// Between attempts of the writer that SQLite answered busy without waiting.
constexpr auto kBusyPause = 100ms;

struct Pending {
    WriteOp op;
    bool inFlight = false;  // the writer is making it now
    // Set: no change but a task the writer runs once the changes before it are written (op unused).
    std::function<void()> then;
};

// Never destroyed: the writer and other threads may still use it while the process exits.
struct Deferred {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending> queue;
    bool writerStarted = false;
};

std::atomic<bool> g_deferring{false};
// Changes kept: reads look at the queue only while there are some.
std::atomic<size_t> g_waiting{0};

Deferred*& State()
{
    static Deferred* state = new Deferred;
    return state;
}

// A forked child has no writer thread and none of its parent's changes to make (the parent's
// writer makes them): it starts with an empty queue of its own.
void BeforeFork() { State()->mutex.lock(); }
void InParentAfterFork() { State()->mutex.unlock(); }
void InChildAfterFork()
{
    State() = new Deferred;
    g_waiting.store(0);
}
[[maybe_unused]] const int g_forkHandlers = pthread_atfork(BeforeFork, InParentAfterFork, InChildAfterFork);

bool IsValueChange(const WriteOp& op) { return op.kind == WriteOp::Kind::SetValue || op.kind == WriteOp::Kind::DeleteValue; }

bool SameValue(const WriteOp& a, const WriteOp& b)
{
    return a.hive == b.hive && a.keyFold == b.keyFold && a.nameFold == b.nameFold;
}

// Whether a key creation or tree deletion decides if the value change can be made.
bool Decides(const WriteOp& structural, const WriteOp& change)
{
    if (structural.hive != change.hive)
        return false;
    if (structural.kind == WriteOp::Kind::CreateKey)
        return Covers(change.keyFold, structural.keyFold);
    return Covers(structural.keyFold, change.keyFold);
}

void WriteWaiting(Deferred* state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [state] { return !state->queue.empty(); });
        Pending& front = state->queue.front();
        front.inFlight = true;
        const WriteOp op = front.op;
        const std::function<void()> then = front.then;
        lock.unlock();
        if (then) {
            // Still queued while it runs: a wait for the kept changes also waits for it.
            then();
        } else {
            // Each attempt waits inside SQLite for the lock, so a lock held for long is waited out.
            while (IsBusy(RunWriteFor(op.hive, [&op](HiveConnection& c) { return Apply(c, op, nullptr); },
                                      kAttempts, kBusyTimeoutMs)))
                std::this_thread::sleep_for(kBusyPause);
        }
        lock.lock();
        state->queue.pop_front();
        g_waiting.fetch_sub(1, std::memory_order_release);
        state->changed.notify_all();
    }
}

void Push(Deferred& state, Pending pending)
{
    state.queue.push_back(std::move(pending));
    g_waiting.fetch_add(1, std::memory_order_release);
    if (!state.writerStarted) {
        state.writerStarted = true;
        std::thread(WriteWaiting, &state).detach();
    }
    state.changed.notify_all();
}

// A later change to a value replaces an earlier one still waiting, so a lock held for long keeps
// one change per value; changes that decide whether it can be made keep their order, and a task
// waiting for the changes before it sees them as they were.
void Enqueue(Deferred& state, const WriteOp& op)
{
    if (IsValueChange(op))
        for (auto it = state.queue.rbegin(); it != state.queue.rend() && !it->inFlight && !it->then; ++it) {
            WriteOp& earlier = it->op;
            if (!IsValueChange(earlier)) {
                if (Decides(earlier, op))
                    break;
                continue;
            }
            if (!SameValue(earlier, op))
                continue;
            if (earlier.kind == WriteOp::Kind::DeleteValue && op.kind == WriteOp::Kind::SetValue)
                break;  // the value comes back with the new name's case: both stay
            if (op.kind == WriteOp::Kind::SetValue) {
                earlier.value = op.value;  // and the name keeps the case it was first written with
            } else {
                earlier = op;
            }
            return;
        }
    Push(state, {op, false, nullptr});
}

// The same answer the database would give when the change is made now: false when the key (or
// the value to delete) is missing.
bool CanBeMade(const WriteOp& op)
{
    if (op.kind == WriteOp::Kind::CreateKey)
        return true;
    std::optional<Key> key = Key::Open(op.hive, op.keyPath);
    if (!key)
        return false;
    return op.kind != WriteOp::Kind::DeleteValue || key->Get(op.name).has_value();
}

// The exit wait is made once: by the program before it ends, else by the exit handler.
std::atomic<bool> g_finished{false};

void FlushAtExit()
{
    if (g_finished.exchange(true))
        return;
    if (FlushDeferredWrites(std::chrono::duration_cast<std::chrono::milliseconds>(kExitWait)))
        return;
    Deferred* state = State();
    std::lock_guard lock(state->mutex);
    std::fprintf(stderr, "settings: %zu changes not saved: another program kept the settings database locked\n",
                 state->queue.size());
}

template <class Answer, class Find>
std::optional<Answer> Latest(Find find)
{
    if (g_waiting.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    Deferred* state = State();
    std::lock_guard lock(state->mutex);
    for (auto it = state->queue.rbegin(); it != state->queue.rend(); ++it) {
        if (it->then)
            continue;
        if (std::optional<Answer> answer = find(it->op))
            return answer;
    }
    return std::nullopt;
}

template <class Each>
void EachWaiting(Each each)
{
    if (g_waiting.load(std::memory_order_acquire) == 0)
        return;
    Deferred* state = State();
    std::lock_guard lock(state->mutex);
    for (const Pending& pending : state->queue)
        if (!pending.then)
            each(pending.op);
}

}  // namespace

bool Write(const WriteOp& op, std::string* createdPath)
{
    auto body = [&](HiveConnection& connection) { return Apply(connection, op, createdPath); };
    if (!g_deferring.load(std::memory_order_acquire))
        return RunWrite(op.hive, body);
    HiveConnection* connection = HiveConnection::ForThisThread(op.hive);
    if (!connection)
        return false;
    // A batch's writes belong to its transaction, which holds the lock already.
    if (sqlite3_get_autocommit(connection->handle()) == 0)
        return RunWrite(op.hive, body);
    Deferred* state = State();
    {
        // Held while the change is tried, so that no change of this process overtakes one waiting.
        std::lock_guard lock(state->mutex);
        if (state->queue.empty()) {
            const int rc = RunWriteFor(op.hive, body, kAttempts, kLockedWaitMs);
            if (!IsBusy(rc))
                return Succeeded(rc);
        }
    }
    if (!CanBeMade(op))
        return false;
    std::lock_guard lock(state->mutex);
    Enqueue(*state, op);
    if (createdPath)
        *createdPath = op.keyPath;
    return true;
}

std::optional<std::optional<Value>> PendingValue(Hive hive, std::string_view keyFold, std::string_view nameFold)
{
    return Latest<std::optional<Value>>([&](const WriteOp& op) -> std::optional<std::optional<Value>> {
        if (op.hive != hive)
            return std::nullopt;
        const bool same = op.keyFold == keyFold && op.nameFold == nameFold;
        if (op.kind == WriteOp::Kind::SetValue && same)
            return std::make_optional(std::optional<Value>(op.value));
        if ((op.kind == WriteOp::Kind::DeleteValue && same) ||
            (op.kind == WriteOp::Kind::DeleteTree && Covers(op.keyFold, keyFold)))
            return std::make_optional(std::optional<Value>());
        return std::nullopt;
    });
}

std::optional<std::optional<std::string>> PendingKey(Hive hive, std::string_view keyFold)
{
    return Latest<std::optional<std::string>>([&](const WriteOp& op) -> std::optional<std::optional<std::string>> {
        if (op.hive != hive)
            return std::nullopt;
        // A created key brings its parents; folding keeps the length of each component.
        if (op.kind == WriteOp::Kind::CreateKey && Covers(keyFold, op.keyFold))
            return std::make_optional(std::optional<std::string>(op.keyPath.substr(0, keyFold.size())));
        if (op.kind == WriteOp::Kind::DeleteTree && Covers(op.keyFold, keyFold))
            return std::make_optional(std::optional<std::string>());
        return std::nullopt;
    });
}

void MergePendingValues(Hive hive, std::string_view keyFold, std::vector<NamedValue>& values)
{
    bool merged = false;
    EachWaiting([&](const WriteOp& op) {
        if (op.hive != hive)
            return;
        if (op.kind == WriteOp::Kind::DeleteTree && Covers(op.keyFold, keyFold)) {
            values.clear();
            return;
        }
        if (!IsValueChange(op) || op.keyFold != keyFold)
            return;
        auto found = std::find_if(values.begin(), values.end(),
                                  [&](const NamedValue& v) { return FoldName(v.name) == op.nameFold; });
        if (op.kind == WriteOp::Kind::DeleteValue) {
            if (found != values.end())
                values.erase(found);
        } else if (found != values.end()) {
            found->value = op.value;
        } else {
            values.push_back({op.name, op.value});
            merged = true;
        }
    });
    if (merged)
        std::sort(values.begin(), values.end(),
                  [](const NamedValue& a, const NamedValue& b) { return FoldName(a.name) < FoldName(b.name); });
}

void MergePendingSubKeys(Hive hive, std::string_view keyFold, std::vector<std::string>& names)
{
    bool merged = false;
    const size_t childStart = keyFold.empty() ? 0 : keyFold.size() + 1;
    EachWaiting([&](const WriteOp& op) {
        if (op.hive != hive || op.keyFold == keyFold || !Covers(keyFold, op.keyFold)) {
            if (op.hive == hive && op.kind == WriteOp::Kind::DeleteTree && Covers(op.keyFold, keyFold))
                names.clear();
            return;
        }
        // The component of the changed path just below the key.
        const size_t end = std::min(op.keyPath.find('\\', childStart), op.keyPath.size());
        const std::string child = op.keyPath.substr(childStart, end - childStart);
        const std::string childFold = FoldName(child);
        auto found =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return FoldName(n) == childFold; });
        if (op.kind == WriteOp::Kind::CreateKey && found == names.end()) {
            names.push_back(child);
            merged = true;
        } else if (op.kind == WriteOp::Kind::DeleteTree && end == op.keyPath.size() && found != names.end()) {
            names.erase(found);
        }
    });
    if (merged)
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return FoldName(a) < FoldName(b); });
}

}  // namespace platform::reg::detail

namespace platform::reg {

void DeferWritesWhenLocked()
{
    if (!detail::g_deferring.exchange(true))
        std::atexit(detail::FlushAtExit);
}

void FinishDeferredWrites() { detail::FlushAtExit(); }

void WhenWritten(std::function<void()> then)
{
    detail::Deferred* state = detail::State();
    {
        std::lock_guard lock(state->mutex);
        if (!state->queue.empty()) {
            detail::Push(*state, {{}, false, std::move(then)});
            return;
        }
    }
    then();
}

bool FlushDeferredWrites(std::chrono::milliseconds timeout)
{
    detail::Deferred* state = detail::State();
    std::unique_lock lock(state->mutex);
    return state->changed.wait_for(lock, timeout, [state] { return state->queue.empty(); });
}

}  // namespace platform::reg
