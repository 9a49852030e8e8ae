// stackguard.h --
//
// A cheap check of the C stack left to the running thread. Native
// recursion that a script controls (a class that is its own parameter
// class, unknown creating objects whose creation calls unknown again, a
// destroy method destroying through more destroy methods) fails with a
// Tcl error before the thread runs out of stack, at any stack size and
// also in the sanitizer build, whose frames are much larger.
//
// The stack is assumed to grow downwards, as it does on every platform
// the system is built for.

#ifndef SEFRA_STACKGUARD_H
#define SEFRA_STACKGUARD_H

#include <cstdint>

#include <tcl.h>

// The message of a nesting that has no room left; the call-stack limit
// reports the same, so scripts see one error for runaway nesting.
constexpr const char *kStackGuardMessage = "too many nested calls to Tcl_EvalObj (infinite loop?)";

// The lowest C stack address the calling thread's frames may reach before
// calls are refused; computed once per thread.
uintptr_t stackGuardLimit();

// True when the caller's frame lies below limit (a value of
// stackGuardLimit() taken in the same thread).
inline bool stackGuardBelow(uintptr_t limit) {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

// Sets the nesting error as the result and returns TCL_ERROR.
int stackGuardError(Tcl_Interp *interp);

// TCL_OK while the calling thread has stack to spare; otherwise the
// nesting error. For the native recursions off the dispatch path.
inline int stackGuardCheck(Tcl_Interp *interp) {
    if (__builtin_expect(stackGuardBelow(stackGuardLimit()), 0)) {
        return stackGuardError(interp);
    }
    return TCL_OK;
}

// True while the calling thread has stack to spare, for code that has no
// interpreter to report to.
inline bool stackGuardRoom() { return !stackGuardBelow(stackGuardLimit()); }

#endif  // SEFRA_STACKGUARD_H
