// callchain.h --
//
// Cached call chains: for an object and a method name, the methods that
// run one after the other through next outside filters (the mixin
// methods in mixin order, the object's own method, then the class
// methods in precedence order). next takes the step after the running
// one instead of searching the orders again.
//
// A chain is valid while the method lookup epoch (new commands in class
// and object namespaces, changed precedence orders) and the object's
// order epoch (rebuilt or reset mixin and filter orders) keep the values
// it was built with, and its object is not destroyed; a step is usable
// while its command is neither deleted nor renamed. Nothing walks
// dependents to invalidate a chain. Chains whose mixins carry guards are
// not cached: a guard decides at each call.

#ifndef SEFRA_CALLCHAIN_H
#define SEFRA_CALLCHAIN_H

#include "sefraInt.h"
#include "tclAdapter.h"

struct SefraCallChainStep {
    Tcl_Command cmd;              // strong (a Command refCount): the method
    SefraClass *cl;               // weak: where it was found, NULL for the
                                  // object's own method; valid with the chain
    Tcl_Command mixinToken;       // weak: the mixin class's token for a
                                  // method found through a mixin, else NULL
    SefraCommandList *mixinNode;  // weak: that class's node in the mixin order
};

struct SefraCallChain {
    int refCount;                 // the cache's slot and each activation using it
    SefraObject *obj;             // strong (a record refCount)
    Tcl_Obj *name;                // strong: the method name value it is kept for
    unsigned long lookupEpoch;    // tcla::lookupEpoch when built
    uint32_t orderEpoch;          // obj->orderEpoch when built
    int count;
    int mixinCount;               // the first steps, found through mixins
    SefraCallChainStep steps[1];  // count of them (allocated to size)
};

// The chain of obj's methods named nameObj (name is its string), from the
// cache or built now; NULL when it cannot be cached. Borrowed: valid until
// the next call here, unless held.
SefraCallChain *callChainFor(SefraRuntimeState *rst, SefraObject *obj, Tcl_Obj *nameObj,
                             const char *name);
// Whether chain still describes its object's methods.
inline bool callChainValid(const SefraCallChain *chain) {
    const SefraObject *obj = chain->obj;
    return chain->lookupEpoch == tcla::lookupEpoch.load(std::memory_order_relaxed) &&
           chain->orderEpoch == obj->orderEpoch &&
           (obj->flags & (SEFRA_DESTROYED | SEFRA_MIXIN_ORDER_VALID)) == SEFRA_MIXIN_ORDER_VALID &&
           obj->teardown != nullptr;
}
// The step running cmd (found in cl, through a mixin or not); -1 if none.
int callChainPosition(const SefraCallChain *chain, Tcl_Command cmd, SefraClass *cl, bool mixin);

// The step after the method of e (the top entry, outside filters) along
// the cached chain of its object and the name it runs under, where the
// chain answers as the next search would: the step, with its chain and
// index in *chain and *step; NULL to leave it to the search (no chain,
// the chain's end, or frames the chain does not describe).
const SefraCallChainStep *callChainNextStepSlow(SefraRuntimeState *rst, SefraCallStackEntry *e,
                                                SefraCallChain **chain, int *step);
inline const SefraCallChainStep *callChainNextStep(SefraRuntimeState *rst, SefraCallStackEntry *e,
                                                   SefraCallChain **chainOut, int *stepOut) {
    SefraCallChain *chain = e->chain;
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if (chain == nullptr || (e->self->flags & kBothValid) != kBothValid ||
        !callChainValid(chain)) {
        return callChainNextStepSlow(rst, e, chainOut, stepOut);
    }
    // e was started along the chain. The mixin frame moves with it, unless
    // the method called next before.
    int step = e->chainStep + 1;
    SefraMixinStackFrame *mixinFrame = e->mixinFrame;
    if (step >= chain->count ||
        (mixinFrame != nullptr && step <= chain->mixinCount &&
         mixinFrame->currentCmd != chain->steps[step - 1].mixinToken)) {
        return nullptr;
    }
    const SefraCallChainStep *next = &chain->steps[step];
    if (tcla::cmdEpoch(next->cmd) != 0) {
        return nullptr;
    }
    *chainOut = chain;
    *stepOut = step;
    return next;
}
// The index of the step after e's method in chain, found by its command
// and checked against e's mixin frame, or -1.
int callChainStepAfter(const SefraCallChain *chain, const SefraCallStackEntry *e);

inline void callChainHold(SefraCallChain *chain) { chain->refCount++; }
void callChainFree(SefraCallChain *chain);
inline void callChainRelease(SefraCallChain *chain) {
    if (--chain->refCount <= 0) {
        callChainFree(chain);
    }
}

// Drops every cached chain of the state (shutdown).
void callChainCacheClear(SefraRuntimeState *rst);

#endif  // SEFRA_CALLCHAIN_H
