#pragma once
// A module of ours (a shared library opened with dlopen): beside the program in a build tree, in
// the library folder once installed.
#include <dlfcn.h>

#include <string>

namespace platform {

// The flags for a module that brings many libraries: its own are searched first when their
// symbols are bound (behind the program's ~50 libraries, binding took about twice as long).
// Sanitizer runtimes refuse that order.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kOwnLibrariesFirst = RTLD_NOW | RTLD_LOCAL;
#else
inline constexpr int kOwnLibrariesFirst = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// The module's handle, or null with the reason in `error` (left alone when it is not found).
// A module stays open for the life of the process.
void* OpenProgramModule(const char* fileName, int flags, std::string* error = nullptr);

}  // namespace platform
