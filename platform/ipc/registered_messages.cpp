#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "ipc/ipc.h"
#include "ipc/runtime_folder.h"

// A registered message number comes from a stable hash of the name, so every process agrees on
// it without asking anyone. The table "messages" in the runtime folder (read and extended under
// an exclusive lock) only settles the rare case of two names hashing to the same number: the name
// registered first keeps it, the later one takes the next free number.
namespace platform::ipc {
namespace {

constexpr uint32_t kFirst = 0xC000;
constexpr uint32_t kCount = 0x4000;

std::string Lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint32_t HashNumber(const std::string& name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return kFirst + hash % kCount;
}

std::map<uint32_t, std::string> ReadTable(FILE* file) {
    std::map<uint32_t, std::string> table;
    rewind(file);
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        unsigned number = 0;
        int offset = 0;
        if (std::sscanf(line, "%x %n", &number, &offset) != 1 || number < kFirst || number >= kFirst + kCount) continue;
        std::string name(line + offset);
        while (!name.empty() && name.back() == '\n') name.pop_back();
        table.emplace(number, name);
    }
    return table;
}

uint32_t NumberFromTable(const std::string& name) {
    const std::string folder = RuntimeFolder();
    const uint32_t hashed = HashNumber(name);
    const int fd = folder.empty() ? -1
                                  : open((folder + "/messages").c_str(),
                                         O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return hashed;
    FILE* file = fdopen(fd, "a+");
    if (!file) {
        close(fd);
        return hashed;
    }
    flock(fd, LOCK_EX);
    const auto table = ReadTable(file);
    uint32_t number = hashed;
    for (uint32_t probe = 0; probe < kCount; ++probe) {
        number = kFirst + (hashed - kFirst + probe) % kCount;
        const auto it = table.find(number);
        if (it == table.end()) {
            std::fprintf(file, "%04X %s\n", number, name.c_str());
            std::fflush(file);
            break;
        }
        if (it->second == name) break;
    }
    flock(fd, LOCK_UN);
    std::fclose(file);
    return number;
}

}  // namespace

uint32_t RegisterWindowMessage(std::string_view name) {
    // Names compare without regard to case, as the platform's registered messages do; a line
    // break would corrupt the table.
    if (name.empty() || name.size() > 255 || name.find('\n') != std::string_view::npos) return 0;
    static std::mutex mutex;
    static std::map<std::string, uint32_t> known;
    const std::string key = Lowered(name);
    std::lock_guard lock(mutex);
    if (auto it = known.find(key); it != known.end()) return it->second;
    const uint32_t number = NumberFromTable(key);
    known.emplace(key, number);
    return number;
}

}  // namespace platform::ipc
