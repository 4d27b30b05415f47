#include "call/rtc_engine_loader.h"

#include <dlfcn.h>

#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "call/rtc_engine_module.h"
#include "module/ordered_load.h"
#include "module/program_module.h"

namespace {

// The module's own libraries are searched first when its symbols are bound: behind the program's
// libraries, binding liblinphone's ~80,000 symbols took half as long again.
constexpr int kLoadFlags = platform::kOwnLibrariesFirst;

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

// The module stays loaded for the life of the process: liblinphone does not unload cleanly.
LoadedModule LoadModule()
{
    const std::jthread media = StartMediaLibrary();
    std::string error = "the SIP engine's module is not installed";
    void* module = platform::OpenProgramModule(kRtcEngineModuleName, kLoadFlags, &error);
    if (!module) return {nullptr, error};
    if (auto factory = reinterpret_cast<RtcEngineFactory>(dlsym(module, kRtcEngineFactoryName))) return {factory, {}};
    return {nullptr, std::string(kRtcEngineModuleName) + " has no engine factory"};
}

std::mutex loaderMutex;
bool loadEnded = false;  // the fields below are final once it is set
LoadedModule loadedModule;
std::function<void()> loadListener;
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
    if (!loading.valid()) loading = platform::LoadInOrder(Load);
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

void WaitForRtcEngineLoad()
{
    std::unique_lock lock(loaderMutex);
    if (loadEnded || !loading.valid()) return;
    const std::shared_future<void> load = loading;
    lock.unlock();
    load.wait();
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
