/*
 * Opens the web module once and publishes its transfer function. Both entry points go through one
 * shared future, so whichever is called first begins the load and later calls join it; WebTransfer
 * also waits for its end.
 */
#include "service/web_transfer_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <string>

#include "module/ordered_load.h"
#include "module/program_module.h"

namespace {

std::mutex loaderMutex;
WebTransferFunction transfer = nullptr;  // final once loading is ready
std::shared_future<void> loading;

void Load()
{
    std::string error = "not installed";
    WebTransferFunction bound = nullptr;
    if (void* module = platform::OpenProgramModule(kWebModuleName, platform::kOwnLibrariesFirst, &error)) {
        using Start = void (*)();
        const auto start = reinterpret_cast<Start>(dlsym(module, kWebStartName));
        bound = reinterpret_cast<WebTransferFunction>(dlsym(module, kWebTransferName));
        error = "it lacks its functions";
        // libcurl's global start must come before other threads can get the transfer function.
        if (start && bound) start();
        else bound = nullptr;
    }
    if (!bound) std::fprintf(stderr, "vellicor: the web module %s cannot be used: %s\n", kWebModuleName, error.c_str());
    std::lock_guard lock(loaderMutex);
    transfer = bound;
}

std::shared_future<void> Loading()
{
    std::lock_guard lock(loaderMutex);
    // LoadInOrder is called with the mutex held, so Load must run on another thread.
    if (!loading.valid()) loading = platform::LoadInOrder(Load);
    return loading;
}

}  // namespace

void StartLoadingWebTransfer() { Loading(); }

WebTransferFunction WebTransfer()
{
    // Waits before locking: Load needs the mutex to publish its result.
    Loading().wait();
    std::lock_guard lock(loaderMutex);
    return transfer;
}
