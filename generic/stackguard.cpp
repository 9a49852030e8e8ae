// stackguard.cpp --
//
// The limit is the low end of the thread's stack plus a margin: room for
// the error to unwind and for the stretches of code between two checks
// (Tcl's own evaluation, traces, the sanitizer's larger frames). The
// thread's stack bounds come from the thread library; where it cannot
// tell, the stack is taken to reach RLIMIT_STACK (or 8 MB when that is
// unlimited) below the frame of the first check.

#include "stackguard.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>

namespace {

constexpr size_t kMinMargin = size_t{256} << 10;
constexpr size_t kMaxMargin = size_t{4} << 20;
constexpr size_t kFallbackSize = size_t{8} << 20;
constexpr size_t kFallbackCap = size_t{1} << 30;

// An eighth of the stack, within sane bounds: 1 MB of a common 8 MB stack.
size_t marginFor(size_t size) {
    size_t margin = size / 8;
    if (margin < kMinMargin) {
        margin = kMinMargin;
    }
    if (margin > kMaxMargin) {
        margin = kMaxMargin;
    }
    return margin;
}

// A stack too small for the margin keeps its lower half for the unwind.
uintptr_t limitFor(uintptr_t low, size_t size) {
    size_t margin = marginFor(size);
    if (margin > size / 2) {
        margin = size / 2;
    }
    return low + margin;
}

uintptr_t computeLimit() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#if defined(__linux__) || defined(__FreeBSD__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *addr = nullptr;
        size_t size = 0;
        int rc = pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        uintptr_t low = reinterpret_cast<uintptr_t>(addr);
        if (rc == 0 && size > 0 && here > low && here - low <= size) {
            return limitFor(low, size);
        }
    }
#endif
    size_t size = kFallbackSize;
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < kFallbackCap) {
        size = static_cast<size_t>(rl.rlim_cur);
    }
    if (here <= size) {
        return 0;
    }
    return limitFor(here - size, size);
}

thread_local uintptr_t threadLimit = 0;
thread_local bool threadLimitKnown = false;

}  // namespace

uintptr_t stackGuardLimit() {
    if (__builtin_expect(!threadLimitKnown, 0)) {
        threadLimit = computeLimit();
        threadLimitKnown = true;
    }
    return threadLimit;
}

int stackGuardError(Tcl_Interp *interp) {
    Tcl_SetResult(interp, const_cast<char *>(kStackGuardMessage), TCL_STATIC);
    return TCL_ERROR;
}
