/*
 * Keeps two 64-bit counters per database in a small file mapped shared, so a bump in one process
 * is seen by the others. ForDatabase maps the file once per path and hands the same object to
 * every later caller; the other methods are single atomic operations on the mapping and take no
 * lock.
 */
#include "registry/change_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace platform::reg::detail {
namespace {

constexpr size_t kMappedSize = 2 * sizeof(uint64_t);

// Mappings live as long as the process, past static destruction: connections of every thread
// hold their counter.
std::mutex& CountersMutex()
{
    // Allocated and never freed, so no destructor runs at exit while other threads still use it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, std::unique_ptr<ChangeCounter>>& Counters()
{
    static auto* counters = new std::map<std::string, std::unique_ptr<ChangeCounter>>;
    return *counters;
}

uint64_t* MapCounterFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info;
    void* mapped = MAP_FAILED;
    // Only a file shorter than 16 bytes is resized, so existing counts survive; the added bytes
    // read as zero. Touching a mapped page beyond the file's end would raise SIGBUS.
    if (fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(kMappedSize) || ftruncate(fd, kMappedSize) == 0))
        mapped = mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint64_t*>(mapped);
}

}  // namespace

ChangeCounter* ChangeCounter::ForDatabase(const std::string& databasePath)
{
    std::string path = databasePath + ".changes";
    std::lock_guard lock(CountersMutex());
    auto found = Counters().find(path);
    if (found != Counters().end())
        return found->second.get();
    uint64_t* shared = MapCounterFile(path);
    // Nothing is added to the map on failure, so a later call tries again.
    if (!shared)
        return nullptr;
    auto& slot = Counters()[path];
    slot.reset(new ChangeCounter(shared));
    return slot.get();
}

uint64_t ChangeCounter::Load() const { return std::atomic_ref<uint64_t>(*shared_).load(std::memory_order_acquire); }

void ChangeCounter::Bump() { std::atomic_ref<uint64_t>(*shared_).fetch_add(1, std::memory_order_acq_rel); }

uint64_t ChangeCounter::FileEpoch() const
{
    return std::atomic_ref<uint64_t>(shared_[1]).load(std::memory_order_acquire);
}

void ChangeCounter::BumpFileEpoch() { std::atomic_ref<uint64_t>(shared_[1]).fetch_add(1, std::memory_order_acq_rel); }

}  // namespace platform::reg::detail
