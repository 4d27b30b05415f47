// Linked into the tests of the thread-sanitizer build only. Qt starts processes (QProcess::start,
// QProcess::execute) with clone(CLONE_VM | CLONE_VFORK): the child borrows the parent's memory
// until it execs. The sanitizer's clone interceptor then runs its after-fork bookkeeping in the
// child on the parent's own thread state, which leaves the parent's calling thread with its
// interceptors switched off for good (a counter taken below zero): every mutex that thread locks
// afterwards is invisible, and races are reported on data that is properly locked. Here such a
// clone becomes a plain fork-style clone (the child gets a copy of the memory; Qt's exec and its
// start-up pipe work the same), which the sanitizer follows correctly.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list more;
    va_start(more, arg);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int kBorrowedMemory = CLONE_VM | CLONE_VFORK;
    if ((flags & kBorrowedMemory) == kBorrowedMemory && !(flags & CLONE_THREAD)) flags &= ~kBorrowedMemory;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
