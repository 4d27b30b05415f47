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

std::mutex g_countersMutex;
// Mappings live as long as the process: connections of every thread hold their counter.
std::map<std::string, std::unique_ptr<ChangeCounter>> g_counters;

uint64_t* MapCounterFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info;
    void* mapped = MAP_FAILED;
    if (fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(sizeof(uint64_t)) || ftruncate(fd, sizeof(uint64_t)) == 0))
        mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint64_t*>(mapped);
}

}  // namespace

ChangeCounter* ChangeCounter::ForDatabase(const std::string& databasePath)
{
    std::string path = databasePath + ".changes";
    std::lock_guard lock(g_countersMutex);
    auto found = g_counters.find(path);
    if (found != g_counters.end())
        return found->second.get();
    uint64_t* shared = MapCounterFile(path);
    if (!shared)
        return nullptr;
    auto& slot = g_counters[path];
    slot.reset(new ChangeCounter(shared));
    return slot.get();
}

uint64_t ChangeCounter::Load() const { return std::atomic_ref<uint64_t>(*shared_).load(std::memory_order_acquire); }

void ChangeCounter::Bump() { std::atomic_ref<uint64_t>(*shared_).fetch_add(1, std::memory_order_acq_rel); }

}  // namespace platform::reg::detail
