/*
 * Opens a shared library by file name, looking in the running program's own folder first and then
 * in a library folder relative to it.
 */
#include "module/program_module.h"

#include <dlfcn.h>

#include <filesystem>

#ifndef PELMORA_MODULES_FROM_BIN
#define PELMORA_MODULES_FROM_BIN "../lib/pelmora"
#endif

namespace fs = std::filesystem;

namespace platform {

void* OpenProgramModule(const char* fileName, int flags, std::string* error)
{
    std::error_code ec;
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& candidate : {bin / fileName, bin / PELMORA_MODULES_FROM_BIN / fileName}) {
        // A candidate that exists but fails to load does not end the search.
        if (!fs::exists(candidate, ec)) continue;
        if (void* module = dlopen(candidate.c_str(), flags)) return module;
        if (error) *error = dlerror();
    }
    return nullptr;
}

}  // namespace platform
