#include "exit/qt_threads_at_exit.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The names Qt gives the threads it starts for itself.
bool IsQtWorkerName(const char* name)
{
    for (const char* qt : {"Thread (pooled)", "QDBusConnection", "QXcbEventQueue"})
        if (std::strcmp(name, qt) == 0) return true;
    return false;
}

bool QtWorkerThreadRunning()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool running = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        char path[sizeof "/proc/self/task//comm" + sizeof entry->d_name];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
        FILE* comm = std::fopen(path, "r");
        if (!comm) continue;  // ended meanwhile
        char name[32] = {};
        if (std::fgets(name, sizeof name, comm)) name[std::strcspn(name, "\n")] = '\0';
        std::fclose(comm);
        if (IsQtWorkerName(name)) {
            running = true;
            break;
        }
    }
    closedir(tasks);
    return running;
}

void WaitForQtWorkers()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (QtWorkerThreadRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void WaitForQtThreadsAtExit()
{
    // Handlers run in the reverse order of registration: registered before Qt creates its global
    // objects, this one runs after their destructors have asked the threads to stop.
    std::atexit(WaitForQtWorkers);
}
