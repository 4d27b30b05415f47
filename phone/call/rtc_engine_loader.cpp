#include "call/rtc_engine_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "call/rtc_engine_module.h"

// Where an installation keeps the module, seen from the program's folder.
#ifndef PELMORA_RTC_MODULE_FROM_BIN
#define PELMORA_RTC_MODULE_FROM_BIN "../lib/pelmora"
#endif

namespace fs = std::filesystem;

namespace {

// The module's own libraries are searched first when its symbols are bound: behind the program's
// ~80 libraries, binding liblinphone's ~80,000 symbols took half as long again. Sanitizer
// runtimes refuse that order.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// The module is loaded after its media library, whose SRTP library is started meanwhile on a
// thread of its own: the SRTP cipher self-tests were half the engine's start. mediastreamer counts
// its SRTP start (ms_srtp_init, exported though not in its headers), so the engine's own call later
// only counts up. NSS, which the self-tests use, is started once for the process first: otherwise
// each self-test starts and stops it, loading and unloading its crypto module a dozen times.
constexpr const char* kMediaLibrary = "libmediastreamer.so.12";
using NssStart = int (*)(const char* configFolder);
constexpr const char* kNssStart = "NSS_NoDB_Init";
using SrtpStart = int (*)();
constexpr const char* kSrtpStart = "ms_srtp_init";

struct LoadedModule {
    RtcEngineFactory factory = nullptr;
    std::string error;
};

// The SRTP start, running; nothing when the media library is not there (the module's loading
// then brings it, and the engine starts SRTP itself).
std::jthread StartMediaLibrary()
{
    void* media = dlopen(kMediaLibrary, kLoadFlags);
    if (!media) return {};
    auto startNss = reinterpret_cast<NssStart>(dlsym(media, kNssStart));
    auto startSrtp = reinterpret_cast<SrtpStart>(dlsym(media, kSrtpStart));
    if (!startNss || !startSrtp || startNss(nullptr) != 0) return {};
    return std::jthread(startSrtp);
}

// Beside the program in a build tree, in the library folder once installed. The module stays
// loaded for the life of the process: liblinphone does not unload cleanly.
LoadedModule LoadModule()
{
    const std::jthread media = StartMediaLibrary();
    std::error_code ec;
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    std::string error = "the SIP engine's module is not installed";
    for (const fs::path& candidate : {bin / kRtcEngineModuleName, bin / PELMORA_RTC_MODULE_FROM_BIN / kRtcEngineModuleName}) {
        if (!fs::exists(candidate, ec)) continue;
        void* module = dlopen(candidate.c_str(), kLoadFlags);
        if (!module) {
            error = dlerror();
            continue;
        }
        if (auto factory = reinterpret_cast<RtcEngineFactory>(dlsym(module, kRtcEngineFactoryName)))
            return {factory, {}};
        error = candidate.string() + " has no engine factory";
    }
    return {nullptr, error};
}

std::mutex loaderMutex;
bool loadEnded = false;  // the fields below are final once it is set
LoadedModule loadedModule;
std::function<void()> loadListener;
// Last, so that at exit its destructor waits for a load still running before the rest goes.
std::shared_future<void> loading;

void Load()
{
    LoadedModule module = LoadModule();
    std::lock_guard lock(loaderMutex);
    loadedModule = std::move(module);
    loadEnded = true;
    // Called under the lock: a receiver forgetting its listener waits until the call is over.
    if (auto notify = std::exchange(loadListener, nullptr)) notify();
}

// Starts the load once; the caller holds the lock.
std::shared_future<void> LoadingLocked()
{
    if (!loading.valid()) loading = std::async(std::launch::async, Load).share();
    return loading;
}

}  // namespace

void StartLoadingRtcEngine(std::function<void()> whenLoaded)
{
    std::unique_lock lock(loaderMutex);
    LoadingLocked();
    if (!loadEnded) {
        loadListener = std::move(whenLoaded);
        return;
    }
    lock.unlock();
    if (whenLoaded) whenLoaded();
}

void ForgetRtcEngineLoadListener()
{
    std::lock_guard lock(loaderMutex);
    loadListener = nullptr;
}

std::unique_ptr<RtcEngine> CreateRtcEngine(RtcEngine::EventPoster post, std::string* error)
{
    std::unique_lock lock(loaderMutex);
    if (!loadEnded) {
        const std::shared_future<void> load = LoadingLocked();
        lock.unlock();
        load.wait();
        lock.lock();
    }
    const RtcEngineFactory factory = loadedModule.factory;
    if (!factory && error) *error = loadedModule.error;
    lock.unlock();
    if (!factory) return nullptr;
    return std::unique_ptr<RtcEngine>(factory(std::move(post)));
}
