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
// Whether a step can run as the search would find it: its command is
// neither deleted nor renamed, and so is the command of its mixin class
// (a class whose command is going is no longer in the search's mixins).
inline bool callChainStepLive(const SefraCallChainStep *step) {
    return tcla::cmdEpoch(step->cmd) == 0 &&
           (step->mixinToken == nullptr || tcla::cmdEpoch(step->mixinToken) == 0);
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
    // As callChainStepLive: the mixin steps come first.
    const SefraCallChainStep *next = &chain->steps[step];
    if (tcla::cmdEpoch(next->cmd) != 0 ||
        (step < chain->mixinCount && tcla::cmdEpoch(next->mixinToken) != 0)) {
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

// --- The orders the chains come from ---------------------------------
// The cached per-object mixin and filter orders, rebuilt from the
// registrations lazily, when dispatch or a query finds their VALID bit
// clear, and the searches dispatch and next run along them.

// Recompute the cached orders when their VALID bit is clear, and set their
// VALID/DEFINED pair.
void ensureFilterOrder(Tcl_Interp *interp, SefraObject *obj);
void ensureMixinOrder(Tcl_Interp *interp, SefraObject *obj);
// Rebuild now; the caller sets the flag pair.
void buildMixinOrder(Tcl_Interp *interp, SefraObject *obj);
void buildFilterOrder(Tcl_Interp *interp, SefraObject *obj);
// Free the order and clear its VALID bit.
void resetMixinOrder(SefraObject *obj);
void resetFilterOrder(SefraObject *obj);
// Clears the mixin (and filter) orders of every object whose mixin order
// can contain cl or a class depending on it.
void invalidateMixinOrders(SefraClass *cl);
// An object's orders may hold what changed; the filter order depends on
// the mixin order (instfilters of mixin classes), so both go.
void resetOrders(SefraObject *obj);
// The method name in the mixin classes after the class of the mixin frame
// (that of the running dispatch, or NULL to start at the first): the
// method's command, its mixin class in *cl and the mixin class's token in
// *current; NULL when no mixin supplies it. nameObj, if given, is the
// name as a value.
Tcl_Command nextMixinMethod(Tcl_Interp *interp, SefraObject *obj, SefraMixinStackFrame *frame,
                            const char *name, SefraClass **cl, Tcl_Command *current,
                            Tcl_Obj *nameObj = nullptr);
void refreshFilterRegistrations(Tcl_Interp *interp, SefraCommandList **regs, SefraObject *obj,
                                SefraClass *cl);
void invalidateFilterOrders(Tcl_Interp *interp, SefraClass *cl);
// The next filter of the order after the filter frame's current one (NULL
// frame: from the first) that is not already running on obj; its owner
// class (or NULL) in *cl. Filters found running are skipped, and the
// frame's current one moves past them.
// *name (unless NULL) gets the filter's name as the order keeps it; it
// lives as long as the order, so a caller that outlives it holds it.
Tcl_Command nextFilterMethod(Tcl_Interp *interp, SefraObject *obj, SefraFilterStackFrame *frame,
                             Tcl_Command *current, SefraClass **cl, Tcl_Obj **name);
// nextFilterMethod's usual case, for a frame of obj whose orders are
// valid: the frame's cached node is its current filter's, and the node
// after it is live, without guard and not running on obj. The frame's
// node moves there, which is returned; NULL (frame unchanged) leaves it
// to nextFilterMethod.
SefraCommandList *nextFilterCached(SefraRuntimeState *rst, SefraObject *obj,
                                   SefraFilterStackFrame *frame);
// The filter method name as obj (or, without obj, an instance of cl)
// would find it: in the mixins, the object and the class order; its owner
// (class or object record) in *owner; NULL when there is none.
Tcl_Command findFilterMethod(Tcl_Interp *interp, const char *name, SefraObject *obj,
                             SefraClass *cl, void **owner);


// --- What next runs ---------------------------------------------------

// What next would find from entry e: the command, and the class and
// method name it runs as. Marks tell whether it came from an interceptor.
struct NextFound {
    Tcl_Command cmd = nullptr;
    SefraClass *cl = nullptr;
    const char *methodName = nullptr;
    Tcl_Obj *nameObj = nullptr;  // the name as a value, when the search knows one
    bool mixinEntry = false;
    bool filterEntry = false;
    bool endOfFilterChain = false;
    Tcl_Command mixinCurrent = nullptr;  // the mixin class's token
};

// The filter after the filter frame's current one, as the next search
// finds it, in *found; false when there is none.
bool nextFilterFoundSlow(Tcl_Interp *interp, SefraObject *obj,
                         SefraFilterStackFrame *filterFrame, NextFound *found);
inline bool nextFilterFound(Tcl_Interp *interp, SefraObject *obj,
                            SefraFilterStackFrame *filterFrame, NextFound *found) {
    // The frame's current filter is at its node, the order's last: no
    // filter follows (the usual end of a chain of one filter).
    const SefraCommandList *at = filterFrame->at;
    if (at != nullptr && filterFrame->atEpoch == obj->orderEpoch && at->next == nullptr &&
        at->cmdPtr == filterFrame->currentCmd && at->cmdPtr != nullptr) {
        return false;
    }
    return nextFilterFoundSlow(interp, obj, filterFrame, found);
}
// What next would run from entry e of obj, searched along the orders:
// the next filter, the next mixin method, the object's own method at the
// end of an interceptor chain, then the class order after e's class. The
// search moves the cached positions of e's frames, as next then does.
void nextSearch(Tcl_Interp *interp, SefraObject *obj, SefraCallStackEntry *e, NextFound *found);

#endif  // SEFRA_CALLCHAIN_H
