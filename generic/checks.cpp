// checks.cpp --
//
// A broken invariant means memory is about to be misused: stop at once,
// naming the condition, rather than run on into a crash elsewhere.

#include "checks.h"

#include <cstdlib>

#ifdef SEFRA_CHECKS
void sefraAssertFailed(const char *condition, const char *file, int line) {
    Tcl_Panic("sefra: broken invariant \"%s\" at %s:%d", condition, file, line);
    std::abort();  // Tcl_Panic does not return, but is not declared so
}
#endif
