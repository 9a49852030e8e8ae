// checks.h --
//
// SEFRA_ASSERT tests a core invariant (call-stack bounds, reference counts,
// the soundness of cached orders) and panics with the broken condition
// when it does not hold. The test and sanitizer builds compile the tests
// in (SEFRA_CHECKS); without it they cost nothing.

#ifndef SEFRA_CHECKS_H
#define SEFRA_CHECKS_H

#include "sefraInt.h"

#ifdef SEFRA_CHECKS
[[noreturn]] void sefraAssertFailed(const char *condition, const char *file, int line);
#define SEFRA_ASSERT(condition)                                                       \
    (__builtin_expect(!(condition), 0) ? sefraAssertFailed(#condition, __FILE__, __LINE__) \
                                       : (void)0)
#else
#define SEFRA_ASSERT(condition) ((void)0)
#endif

// A valid cached order is defined exactly when it is non-empty.
inline bool objectOrdersSound(const SefraObject *obj) {
    uint16_t f = obj->flags;
    return (!(f & SEFRA_MIXIN_ORDER_VALID) ||
            ((f & SEFRA_MIXIN_ORDER_DEFINED) != 0) == (obj->mixinOrder != nullptr)) &&
           (!(f & SEFRA_FILTER_ORDER_VALID) ||
            ((f & SEFRA_FILTER_ORDER_DEFINED) != 0) == (obj->filterOrder != nullptr));
}

// A cached precedence order starts with its class, and every class in it
// is still allocated (a root class may be released early, when a script
// deletes its command, but the state keeps its record).
inline bool classOrderSound(const SefraClass *cl) {
    if (cl->order == nullptr) {
        return true;
    }
    if (cl->order->cl != cl) {
        return false;
    }
    for (const SefraClassList *l = cl->order; l != nullptr; l = l->next) {
        if (l->cl->object.refCount <= 0) {
            return false;
        }
    }
    return true;
}

#endif  // SEFRA_CHECKS_H
