// dispatch.cpp --
//
// The hot path: without mixins and filters a call costs two flag tests,
// one command-table lookup in the object's namespace and one per class of
// the precedence order, and a call-stack push. Nothing is allocated but
// Tcl's own callback record. Method bodies run on Tcl's non-recursive
// engine, so deep recursion does not grow the C stack (inside a coroutine a
// method runs to completion, see startMethod); dispatchDone does all the
// work that follows a method's call.

#include "dispatch.h"

#include <atomic>
#include <cstring>

#include "assertions.h"
#include "callchain.h"
#include "callstack.h"
#include "checks.h"
#include "hierarchy.h"
#include "hooks.h"
#include "callchain.h"
#include "registrations.h"
#include "memory.h"
#include "methodnames.h"
#include "objects.h"
#include "records.h"
#include "stackguard.h"
#include "tclAdapter.h"

namespace {

// The class name for the error trace, if the class is still there.
inline Tcl_Obj *classNameOf(SefraClass *cl) {
    return (cl != nullptr && !(cl->object.flags & SEFRA_RELEASED)) ? cl->object.cmdName : nullptr;
}

// The one test the call path makes for assertions.
inline bool wantsChecks(const SefraObject *obj) {
    return __builtin_expect(obj->opt != nullptr && obj->opt->checkoptions != 0, 0);
}

struct MethodTarget {
    Tcl_Command cmd = nullptr;
    SefraClass *cl = nullptr;
    uint16_t frameType = SEFRA_CSC_TYPE_PLAIN;
    Tcl_Obj *name = nullptr;  // borrowed: the name the method runs under, if known
};

// The interceptor frames a method starts with: new ones for the first
// method of a dispatch through mixins or filters (copied into its entry),
// or those of the activation whose next calls it.
// What a dispatch through mixins or filters needs once its first method
// is over: the unknown protocol when the filter chain's last next found
// no method.
struct InterceptHold {
    Tcl_Obj *const *objv;  // borrowed: the dispatched words, which outlive the call
    int objc;
    int flags;
    int outerPending;      // the outer chain's request for unknown
    Tcl_Obj *runName;      // a reference: the name the method runs under
};

struct StartFrames {
    SefraFilterStackFrame *filter = nullptr;
    SefraMixinStackFrame *mixin = nullptr;
    bool copy = false;
    const NextCallHold *next = nullptr;         // the calling next, if any
    const InterceptHold *intercept = nullptr;   // the first method of such a dispatch
    SefraCallChain *chain = nullptr;            // borrowed: the chain whose first
                                                // step the method is, if known
};

int unknownProtocol(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                    Tcl_Obj *const objv[], int flags, const char *methodName);

// The end of a dispatch through interceptors, after its first method:
// the unknown protocol if this call's filter chain asks for it (pending)
// and the object is still there; then the outer chain's request again.
__attribute__((noinline)) int unknownAfterChain(SefraRuntimeState *rst, Tcl_Interp *interp,
                                                 SefraObject *obj, const InterceptHold &hold) {
    int result = unknownProtocol(rst, obj, interp, hold.objc, hold.objv, hold.flags,
                                 Tcl_GetString(hold.objv[1]));
    rst->unknownPending = hold.outerPending;
    return result;
}
__attribute__((always_inline)) inline int endInterceptedDispatch(SefraRuntimeState *rst,
                                                                 Tcl_Interp *interp,
                                                                 SefraObject *obj,
                                                                 const InterceptHold &hold,
                                                                 bool pending, bool destroyed,
                                                                 int result) {
    rst->unknownPending = hold.outerPending;
    if (__builtin_expect(pending, 0) && !destroyed && !(obj->flags & SEFRA_DESTROYED) &&
        result == TCL_OK) {
        result = unknownAfterChain(rst, interp, obj, hold);
    }
    Tcl_DecrRefCount(hold.runName);
    return result;
}

// A method found past the first class of an order.
struct CachedMethod {
    Tcl_Command cmd;      // strong (a Command refCount)
    SefraClass *cl;       // weak: an order change (which the epoch counts)
                          // comes before the class goes
    unsigned long epoch;  // tcla::lookupEpoch when found
};

// The method found past the first class: in the next classes directly,
// further up from the class's cache or by a walk of the order, which fills
// the cache.
bool findInOrder(SefraClass *base, SefraClassList *order, const char *methodName, unsigned hash,
                 MethodTarget *target) {
    Tcl_HashEntry *h = base->methodCache != nullptr
                           ? tcla::findStringEntryHashed(base->methodCache, methodName, hash)
                           : nullptr;
    if (h != nullptr) {
        CachedMethod *cached = static_cast<CachedMethod *>(Tcl_GetHashValue(h));
        if (cached->epoch == tcla::lookupEpoch.load(std::memory_order_relaxed) && tcla::cmdEpoch(cached->cmd) == 0) {
            target->cmd = cached->cmd;
            target->cl = cached->cl;
            return true;
        }
    }
    for (SefraClassList *l = order; l != nullptr; l = l->next) {
        if (l->cl->nsPtr != nullptr &&
            (target->cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, methodName, hash)) != nullptr) {
            target->cl = l->cl;
            if (base->methodCache == nullptr) {
                base->methodCache = sefraNew<Tcl_HashTable>();
                Tcl_InitHashTable(base->methodCache, TCL_STRING_KEYS);
            }
            int isNew;
            if (h == nullptr) {
                h = Tcl_CreateHashEntry(base->methodCache, methodName, &isNew);
                Tcl_SetHashValue(h, sefraNew<CachedMethod>());
            }
            CachedMethod *cached = static_cast<CachedMethod *>(Tcl_GetHashValue(h));
            tcla::cmdHold(target->cmd);
            if (cached->cmd != nullptr) {
                tcla::cmdRelease(cached->cmd);
            }
            cached->cmd = target->cmd;
            cached->cl = l->cl;
            cached->epoch = tcla::lookupEpoch.load(std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// Remembers in the name what the instances of base found: in base's slot
// if it has one, else in the next slot in turn.
__attribute__((noinline)) void rememberMethod(MethodNameRep *rep, SefraClass *base,
                                              const MethodTarget &target) {
    MethodNameSlot *slot = nullptr;
    for (MethodNameSlot &s : rep->slots) {
        if (s.base == base) {
            slot = &s;
            break;
        }
    }
    if (slot == nullptr) {
        slot = &rep->slots[rep->replace];
        rep->replace = (rep->replace + 1) % kMethodNameSlots;
    }
    tcla::cmdHold(target.cmd);
    if (slot->cmd != nullptr) {
        tcla::cmdRelease(slot->cmd);
    }
    slot->cmd = target.cmd;
    slot->cl = target.cl;
    slot->base = base;
    slot->epoch = tcla::lookupEpoch.load(std::memory_order_relaxed);
}

bool findInClasses(SefraObject *obj, const char *methodName, unsigned hash,
                   MethodTarget *target);
bool findRemembered(SefraObject *obj, MethodNameRep *rep, const char *methodName,
                    MethodTarget *target);

// The object's own methods, then those of its classes in precedence
// order: what the name remembers for the object's class, else the first
// classes directly and the others through the class's cache.
__attribute__((always_inline)) inline bool findMethod(SefraObject *obj, Tcl_Obj *nameObj,
                                                    const char *methodName,
                                                    MethodTarget *target) {
    MethodNameRep *rep = methodNameRep(nameObj, methodName);
    unsigned hash = rep != nullptr ? rep->hash : tcla::nameHash(methodName);
    if (obj->nsPtr != nullptr &&
        (target->cmd = tcla::nsFindCommandHashed(obj->nsPtr, methodName, hash)) != nullptr) {
        return true;
    }
    SefraClass *base = obj->cl;
    if (base == nullptr) {
        return false;
    }
    if (rep != nullptr) {
        const MethodNameSlot &first = rep->slots[0];
        if (first.base == base &&
            first.epoch == tcla::lookupEpoch.load(std::memory_order_relaxed) &&
            tcla::cmdEpoch(first.cmd) == 0) {
            target->cmd = first.cmd;
            target->cl = first.cl;
            return true;
        }
        return findRemembered(obj, rep, methodName, target);
    }
    return findInClasses(obj, methodName, hash, target);
}

// The other slots of the name, else the search, whose result the name
// then remembers.
__attribute__((noinline)) bool findRemembered(SefraObject *obj, MethodNameRep *rep,
                                              const char *methodName, MethodTarget *target) {
    SefraClass *base = obj->cl;
    for (unsigned i = 1; i < kMethodNameSlots; i++) {
        const MethodNameSlot &slot = rep->slots[i];
        if (slot.base == base) {
            if (slot.epoch == tcla::lookupEpoch.load(std::memory_order_relaxed) &&
                tcla::cmdEpoch(slot.cmd) == 0) {
                target->cmd = slot.cmd;
                target->cl = slot.cl;
                return true;
            }
            break;
        }
    }
    if (!findInClasses(obj, methodName, rep->hash, target)) {
        return false;
    }
    rememberMethod(rep, base, *target);
    return true;
}

bool findInClasses(SefraObject *obj, const char *methodName, unsigned hash,
                   MethodTarget *target) {
    SefraClassList *l = computeOrder(obj->cl);
    if (l == nullptr) {
        return false;
    }
    // The first classes directly: their probes cost less than the cache's.
    constexpr int kDirect = 3;
    for (int i = 0; i < kDirect; i++, l = l->next) {
        if (l == nullptr) {
            return false;
        }
        if (l->cl->nsPtr != nullptr &&
            (target->cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, methodName, hash)) != nullptr) {
            target->cl = l->cl;
            return true;
        }
    }
    return l != nullptr && findInOrder(obj->cl, l, methodName, hash, target);
}

// The calling entry of a next call is itself again: no longer in a next,
// and its interceptor frame active.
__attribute__((always_inline)) inline void reactivateCaller(SefraCallStackEntry *e) {
    e->callType &= static_cast<uint16_t>(~SEFRA_CSC_CALL_IS_NEXT);
    if (e->frameType == SEFRA_CSC_TYPE_INACTIVE_FILTER) {
        e->frameType = SEFRA_CSC_TYPE_ACTIVE_FILTER;
    } else if (e->frameType == SEFRA_CSC_TYPE_INACTIVE_MIXIN) {
        e->frameType = SEFRA_CSC_TYPE_ACTIVE_MIXIN;
    }
}

// The calling entry of a next call is itself again, and what the call
// held goes.
__attribute__((always_inline)) inline void endNextCall(SefraCallStackEntry *e, Tcl_Obj **vector,
                                                       int count, Tcl_Obj *name,
                                                       SefraCallChain *chain) {
    if (chain != nullptr) {
        callChainRelease(chain);
    }
    reactivateCaller(e);
    if (__builtin_expect(vector != nullptr, 0)) {
        for (int i = 0; i < count; i++) {
            Tcl_DecrRefCount(vector[i]);
        }
        sefraFree(vector);
    }
    Tcl_DecrRefCount(name);
}

// Pops the entry of a method that ran through interceptors or next.
__attribute__((always_inline)) inline void popInterceptedEntry(Tcl_Interp *interp,
                                                               SefraRuntimeState *rst,
                                                               SefraCallStackEntry *top) {
    Tcl_Obj *nextName = top->nextName;
    SefraCallStackEntry *caller = top->below;
    Tcl_Obj **nextVector = top->nextVector;
    int nextCount = top->nextVectorCount;
    SefraCallChain *chain = top->chain;
    top->chain = nullptr;
    if (__builtin_expect(top->destroyedCmd == nullptr, 1)) {
        // The pop without a deferred deletion.
        Tcl_Command held = top->heldCmd;
        top->heldCmd = nullptr;
        rst->callStackTop = caller;
        rst->callDepth--;
        if (held != nullptr) {
            tcla::cmdRelease(held);
        }
    } else {
        callStackPopSynced(interp, rst);
    }
    if (nextName != nullptr) {
        endNextCall(caller, nextVector, nextCount, nextName, chain);
    } else if (chain != nullptr) {
        callChainRelease(chain);
    }
}

// The end of the first method of a dispatch through interceptors, whose
// entry holds what the dispatch needs; then as finishCall.
__attribute__((noinline)) int finishInterceptedDispatch(Tcl_Interp *interp,
                                                        SefraRuntimeState *rst,
                                                        SefraCallStackEntry *top,
                                                        SefraObject *obj, SefraClass *cl,
                                                        const char *methodName, int result,
                                                        int destroyed) {
    InterceptHold intercept{top->dispatchObjv, top->dispatchObjc, top->dispatchFlags,
                            top->outerPending, top->dispatchRunName};
    top->dispatchObjv = nullptr;
    // Whether the chain of this dispatch asks for unknown.
    bool pending = top->filterFrame == &top->filterFrameStore
                       ? top->filterFrameStore.unknownPending != 0
                       : rst->unknownPending != 0;
    popInterceptedEntry(interp, rst, top);
    rst->callIsDestroy = destroyed;
    if (result == TCL_ERROR) {
        SefraErrInProc(interp, obj->cmdName, classNameOf(cl), methodName);
    }
    result = endInterceptedDispatch(rst, interp, obj, intercept, pending, destroyed, result);
    if (cl != nullptr) {
        releaseObjectRecord(&cl->object);
    }
    releaseObjectRecord(obj);
    return result;
}

// Pops a method's entry and releases what its call held, and reports an
// object destroyed during the call to the dispatcher. data: the held
// object (a record keeps its name until it is freed), the state, the held
// class or NULL, the method name.
int finishCall(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraClass *cl = static_cast<SefraClass *>(data[2]);
    const char *methodName = static_cast<const char *>(data[3]);
    // The state outlives every call: a call still running when it goes
    // (exit inside a method) never comes back here.
    SefraRuntimeState *rst = static_cast<SefraRuntimeState *>(data[1]);
    callStackSync(rst);
    SefraCallStackEntry *top = rst->callStackTop;
    uint16_t callType = top->callType;
    int destroyed = (callType & SEFRA_CSC_CALL_IS_DESTROY) != 0;
    if (__builtin_expect(callType & SEFRA_CSC_CALL_OWNS_WORDS, 0)) {
        callStackReleaseOwned(top);
    }
    if (__builtin_expect(top->filterFrame != nullptr || top->mixinFrame != nullptr ||
                             top->nextName != nullptr, 0)) {
        if (top->dispatchObjv != nullptr) {
            return finishInterceptedDispatch(interp, rst, top, obj, cl, methodName, result,
                                             destroyed);
        }
        popInterceptedEntry(interp, rst, top);
    } else {
        callStackPopSynced(interp, rst);
    }
    rst->callIsDestroy = destroyed;
    if (result == TCL_ERROR) {
        SefraErrInProc(interp, obj->cmdName, classNameOf(cl), methodName);
    }
    if (cl != nullptr) {
        releaseObjectRecord(&cl->object);
    }
    releaseObjectRecord(obj);
    return result;
}

// The checks before a call of cmd on obj whose checkoptions are set:
// pre-conditions and invariants for a procedure, invariants for others.
int checkBeforeCall(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, Tcl_Command cmd,
                    const char *methodName, bool isProc) {
    uint16_t options = obj->opt->checkoptions;
    int result = TCL_OK;
    if (isProc) {
        if (options & SEFRA_CHECK_PRE) {
            result = checkAssertions(interp, obj, cl, methodName, SEFRA_CHECK_PRE);
        }
    } else if (options & (SEFRA_CHECK_INVAR | SEFRA_CHECK_INSTINVAR)) {
        result = checkInvariants(interp, obj, methodName, options);
    }
    if (result == TCL_OK && tcla::cmdIsDeleted(cmd)) {
        // The procedure or record the command ran is gone with it.
        result = SefraVarErrMsg(interp, "method '", methodName,
                                "' was deleted by an assertion check of its call", nullptr);
    }
    return result;
}

// The checks after a call on obj, which was not destroyed and whose
// checkoptions are set: the method's result, or TCL_ERROR. A method that
// failed is not checked, so its own error comes back unchanged.
int checkAfterCall(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *obj, SefraClass *cl,
                   const char *methodName, int result) {
    if (result == TCL_ERROR) {
        return result;
    }
    uint16_t options = obj->opt->checkoptions;
    bool isProc = tcla::cmdObjProc(rst->callStackTop->heldCmd) == rst->objInterpProc;
    if (isProc) {
        if ((options & SEFRA_CHECK_POST) &&
            checkAssertions(interp, obj, cl, methodName, SEFRA_CHECK_POST) != TCL_OK) {
            return TCL_ERROR;
        }
    } else if ((options & (SEFRA_CHECK_INVAR | SEFRA_CHECK_INSTINVAR)) &&
               checkInvariants(interp, obj, methodName, options) != TCL_OK) {
        return TCL_ERROR;
    }
    return result;
}

// Everything that follows a method's call; data as for finishCall.
int dispatchDone(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraRuntimeState *rst = static_cast<SefraRuntimeState *>(data[1]);
    if (__builtin_expect(!wantsChecks(obj), 1)) {
        // The usual end in short: an entry with nothing to release but its
        // command, of a call that did not fail; finishCall does the rest.
        callStackSync(rst);
        SefraCallStackEntry *top = rst->callStackTop;
        if (__builtin_expect(result != TCL_ERROR && top->callType == 0 &&
                                 top->destroyedCmd == nullptr && top->nextName == nullptr &&
                                 top->filterFrame == nullptr && top->mixinFrame == nullptr,
                             1)) {
            Tcl_Command held = top->heldCmd;
            top->heldCmd = nullptr;
            rst->callStackTop = top->below;
            rst->callDepth--;
            if (held != nullptr) {
                tcla::cmdRelease(held);
            }
            rst->callIsDestroy = 0;
            if (SefraClass *cl = static_cast<SefraClass *>(data[2]); cl != nullptr) {
                releaseObjectRecord(&cl->object);
            }
            releaseObjectRecord(obj);
            return result;
        }
    } else {
        callStackSync(rst);
        // A procedure's frame is gone by now; the checks run code that
        // reads the entry's frame.
        callStackForgetEndedFrame(interp, rst);
        if (!(rst->callStackTop->callType & SEFRA_CSC_CALL_IS_DESTROY) &&
            obj->teardown != nullptr) {
            result = checkAfterCall(interp, rst, obj, static_cast<SefraClass *>(data[2]),
                                    static_cast<const char *>(data[3]), result);
        }
    }
    return finishCall(data, interp, result);
}

// A native method registered without client data, on an object that asks
// for checks: invariants before and, unless it was destroyed, after.
int callWithInvariants(Tcl_Interp *interp, Tcl_ObjCmdProc *proc, SefraObject *obj, int objc,
                       Tcl_Obj *const objv[], const char *methodName) {
    constexpr uint16_t kInvariants = SEFRA_CHECK_INVAR | SEFRA_CHECK_INSTINVAR;
    uint16_t options = obj->opt->checkoptions;
    if ((options & kInvariants) && checkInvariants(interp, obj, methodName, options) != TCL_OK) {
        return TCL_ERROR;
    }
    int result = proc(obj, interp, objc, objv);
    if (obj->teardown == nullptr || (obj->flags & SEFRA_DESTROYED) || obj->opt == nullptr) {
        return result;
    }
    options = obj->opt->checkoptions;
    if ((options & kInvariants) && checkInvariants(interp, obj, methodName, options) != TCL_OK) {
        return TCL_ERROR;
    }
    return result;
}

// Pushes the procedure's frame and schedules its body; the entry records
// that frame before the body runs.
inline int startProcBodyIn(SefraRuntimeState *rst, ClientData procPtr, Tcl_Interp *interp,
                           int objc, Tcl_Obj *const objv[]) {
    int result = tcla::nrInterpProc(procPtr, interp, objc, objv);
    if (result == TCL_OK && rst->callStackTop->currentFramePtr == nullptr) {
        rst->callStackTop->currentFramePtr = tcla::currentVarFrame(interp);
    }
    return result;
}

constexpr int kRunFilter = -1;

// A filter whose guard fails passes the call on as its next would; a
// guard error fails the call. kRunFilter when the filter is to run.
int runFilterGuard(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   SefraObject *obj, const MethodTarget &target, const char *methodName) {
    // The filter search left the filter's node in the frame.
    SefraFilterStackFrame *frame = rst->callStackTop->filterFrame;
    SefraCommandList *entry;
    if (frame != nullptr && frame->at != nullptr && frame->atEpoch == obj->orderEpoch &&
        frame->at->cmdPtr == target.cmd) {
        entry = frame->at;
    } else {
        entry = obj->filterOrder;
        while (entry != nullptr && entry->cmdPtr != target.cmd) {
            entry = entry->next;
        }
    }
    if (entry == nullptr || entry->clientData == nullptr) {
        return kRunFilter;
    }
    Tcl_Obj *guard = static_cast<Tcl_Obj *>(entry->clientData);
    Tcl_IncrRefCount(guard);  // the guard may change the registrations
    Tcl_Obj *saved = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(saved);
    rst->callStackTop->callType |= SEFRA_CSC_CALL_IS_GUARD;
    int result = evalGuard(interp, guard);
    Tcl_DecrRefCount(guard);
    if (result == TCL_ERROR) {
        Tcl_DecrRefCount(saved);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
    if (result == TCL_OK) {
        return kRunFilter;
    }
    return sefraHooks.nextInvoke(interp, obj, target.cl, methodName, objc, objv, false);
}

// What the top entry of a method's call holds while it runs: the object,
// its class and the command. The method may delete its own command while
// it runs (rename, namespace delete); the record is held until the call
// is over, as Tcl holds the commands it runs.
__attribute__((always_inline)) inline SefraCallStackEntry *holdCallTargets(
    SefraRuntimeState *rst, SefraObject *obj, SefraClass *cl, Tcl_Command cmd, Tcl_Obj *name) {
    rst->callIsDestroy = 0;
    obj->refCount++;
    if (cl != nullptr) {
        cl->object.refCount++;
    }
    tcla::cmdHold(cmd);
    SefraCallStackEntry *entry = rst->callStackTop;
    entry->heldCmd = cmd;
    entry->nameObj = name;
    return entry;
}

// Runs a method registered without client data (a native method) now,
// in the caller's call-stack context, with the object as client data.
__attribute__((always_inline)) inline int runNativeMethod(SefraRuntimeState *rst,
                                                          Tcl_Interp *interp, int objc,
                                                          Tcl_Obj *const objv[], SefraObject *obj,
                                                          const MethodTarget &target,
                                                          const char *methodName) {
    rst->callIsDestroy = 0;
    int result = TCL_OK;
    if (obj->teardown != nullptr) {
        Tcl_ObjCmdProc *proc = tcla::cmdObjProc(target.cmd);
        RecordHold hold(obj);
        // The method may destroy the class it was found in; the error
        // trace still names it.
        if (target.cl != nullptr) {
            target.cl->object.refCount++;
        }
        if (wantsChecks(obj)) {
            result = callWithInvariants(interp, proc, obj, objc, objv, methodName);
        } else {
            result = proc(obj, interp, objc, objv);
        }
        if (result == TCL_ERROR) {
            SefraErrInProc(interp, hold.name(), classNameOf(target.cl), methodName);
        }
        if (target.cl != nullptr) {
            releaseObjectRecord(&target.cl->object);
        }
    }
    return result;
}

// The same for a plain dispatch, which needs none of startMethod's frames.
__attribute__((noinline)) int startNativeMethod(SefraRuntimeState *rst, Tcl_Interp *interp,
                                                int objc, Tcl_Obj *const objv[], SefraObject *obj,
                                                const MethodTarget &target,
                                                const char *methodName) {
    return runNativeMethod(rst, interp, objc, objv, obj, target, methodName);
}

// Starts the found method; objv[0] is the method name.
int startMethod(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                SefraObject *obj, const MethodTarget &target, const char *methodName,
                const StartFrames &frames) {
    Tcl_Command cmd = target.cmd;
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    const NextCallHold *next = frames.next;
    if (cmdCd == nullptr) {
        int result = runNativeMethod(rst, interp, objc, objv, obj, target, methodName);
        if (next != nullptr) {
            finishNextCall(next->caller, next->vector, next->count, next->name, next->chain);
        }
        if (frames.intercept != nullptr) {
            result = endInterceptedDispatch(rst, interp, obj, *frames.intercept,
                                            rst->unknownPending != 0, rst->callIsDestroy != 0,
                                            result);
        }
        return result;
    }
    bool isProc = proc == rst->objInterpProc;
    if (!callStackPushSynced(interp, rst, obj, target.cl, cmd, target.frameType)) {
        int result = SefraErrInProc(interp, obj->cmdName, classNameOf(target.cl), methodName);
        if (next != nullptr) {
            finishNextCall(next->caller, next->vector, next->count, next->name, next->chain);
        }
        if (frames.intercept != nullptr) {
            rst->unknownPending = frames.intercept->outerPending;
            Tcl_DecrRefCount(frames.intercept->runName);
        }
        return result;
    }
    SefraCallStackEntry *entry = holdCallTargets(rst, obj, target.cl, cmd, target.name);
    if (next != nullptr) {
        entry->nextName = next->name;
        entry->nextVector = next->vector;
        entry->nextVectorCount = next->count;
        entry->chain = next->chain;
        entry->chainStep = next->chainStep;
    }
    if (__builtin_expect(frames.filter != nullptr || frames.mixin != nullptr, 0)) {
        if (frames.copy) {
            if (frames.filter != nullptr) {
                entry->filterFrameStore = *frames.filter;
                entry->filterFrameStore.head = entry;
                entry->filterFrame = &entry->filterFrameStore;
            }
            if (frames.mixin != nullptr) {
                entry->mixinFrameStore = *frames.mixin;
                entry->mixinFrame = &entry->mixinFrameStore;
            }
        } else {
            entry->filterFrame = frames.filter;
            entry->mixinFrame = frames.mixin;
        }
        if (target.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            entry->filterStackEntry = entry->filterFrame;
        }
        if (frames.chain != nullptr) {
            callChainHold(frames.chain);
            entry->chain = frames.chain;
            entry->chainStep = 0;
        }
        if (frames.intercept != nullptr) {
            const InterceptHold &hold = *frames.intercept;
            entry->dispatchObjv = hold.objv;
            entry->dispatchObjc = hold.objc;
            entry->dispatchFlags = static_cast<uint16_t>(hold.flags);
            entry->outerPending = static_cast<uint16_t>(hold.outerPending);
            entry->dispatchRunName = hold.runName;
        }
    }
    // A guarded filter runs only when its guard holds; then come the
    // checks. Either may end the call before the method runs.
    if (isProc && target.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER && obj->teardown != nullptr) {
        int guarded = runFilterGuard(rst, interp, objc, objv, obj, target, methodName);
        callStackSync(rst);  // the guard's code may have run a coroutine
        if (guarded == kRunFilter && tcla::cmdIsDeleted(cmd)) {
            // The guard redefined or deleted its filter: the procedure
            // looked up above is gone with the command.
            guarded = SefraVarErrMsg(interp, "filter '", methodName, "' was deleted by its guard",
                                     nullptr);
        }
        if (guarded != kRunFilter) {
            ClientData data[4] = {obj, rst, target.cl, const_cast<char *>(methodName)};
            return finishCall(data, interp, guarded);
        }
    }
    if (wantsChecks(obj) && obj->teardown != nullptr) {
        int result = checkBeforeCall(interp, obj, target.cl, cmd, methodName, isProc);
        callStackSync(rst);
        if (result != TCL_OK) {
            ClientData data[4] = {obj, rst, target.cl, const_cast<char *>(methodName)};
            return finishCall(data, interp, result);  // the method is not called
        }
    }
    ClientData callCd = cmdCd;
    if (!isProc && proc != objectCmdProc && cmdCd == kReceiverClientData) {
        callCd = obj;
    }
    Tcl_NRAddCallback(interp, dispatchDone, obj, rst, target.cl, const_cast<char *>(methodName));
    if (obj->teardown == nullptr) {
        return TCL_OK;  // the object is being torn down: ignore the call
    }
    if (isProc) {
        // The body runs on the non-recursive engine and may yield: the
        // entry is on the stack of its coroutine, which nobody else sees.
        return startProcBodyIn(rst, callCd, interp, objc, objv);
    }
    if (proc == objectCmdProc) {
        return objectNRCmdProc(callCd, interp, objc, objv);  // a child object
    }
    if (proc == sefraHooks.aliasMethodProc) {
        return sefraHooks.aliasMethodNR(callCd, interp, objc, objv);
    }
    if (proc == sefraHooks.forwardMethodProc) {
        return sefraHooks.forwardMethodNR(callCd, interp, objc, objv);
    }
    return proc(callCd, interp, objc, objv);
}

int unknownProtocol(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                    Tcl_Obj *const objv[], int flags, const char *methodName) {
    int result;
    if (isClassRecord(obj) && (flags & SEFRA_CM_NO_UNKNOWN)) {
        result = SefraVarErrMsg(interp, Tcl_GetString(objv[0]), ": unable to dispatch method '",
                                methodName, "'", nullptr);
    } else if (objv[1] == globalName(rst, kGnUnknown)) {
        result = SefraVarErrMsg(interp, Tcl_GetString(objv[0]), ": unable to dispatch method '",
                                objc > 2 ? Tcl_GetString(objv[2]) : "", "'", nullptr);
    } else {
        ArgVector call(objc + 1);
        call[0] = objv[0];
        call[1] = globalName(rst, kGnUnknown);
        for (int i = 1; i < objc; i++) {
            call[i + 1] = objv[i];
        }
        result = dispatchMethod(obj, interp, objc + 1, call.data(), flags | SEFRA_CM_NO_UNKNOWN);
    }
    rst->unknownPending = 0;
    return result;
}

// After an unknown call made on the non-recursive engine: its vector goes.
int unknownDone(ClientData data[], Tcl_Interp *interp, int result) {
    tcla::stackFree(interp, data[0]);
    static_cast<SefraRuntimeState *>(data[1])->unknownPending = 0;
    return result;
}

// The unknown protocol on the non-recursive engine, for a method that
// nothing defines: the handler may yield.
int unknownProtocolNR(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                      Tcl_Obj *const objv[], int flags, const char *methodName) {
    if ((isClassRecord(obj) && (flags & SEFRA_CM_NO_UNKNOWN)) ||
        objv[1] == globalName(rst, kGnUnknown)) {
        RecordHold hold(obj);
        return unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
    }
    // The words are the call's, which outlive it, and a global name.
    Tcl_Obj **call = static_cast<Tcl_Obj **>(
        tcla::stackAlloc(interp, sizeof(Tcl_Obj *) * static_cast<size_t>(objc + 1)));
    call[0] = objv[0];
    call[1] = globalName(rst, kGnUnknown);
    for (int i = 1; i < objc; i++) {
        call[i + 1] = objv[i];
    }
    Tcl_NRAddCallback(interp, unknownDone, call, rst, nullptr, nullptr);
    return dispatchMethodNR(obj, interp, objc + 1, call, flags | SEFRA_CM_NO_UNKNOWN);
}

struct SyncDispatch {
    SefraObject *obj;
    int flags;
};

int syncDispatch(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SyncDispatch *call = static_cast<SyncDispatch *>(cd);
    return dispatchMethodNR(call->obj, interp, objc, objv, call->flags);
}

struct SyncInvoke {
    ClientData cd;
    MethodTarget target;
    SefraObject *obj;
    const char *methodName;
};

int syncInvoke(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SyncInvoke *call = static_cast<SyncInvoke *>(cd);
    return startMethod(runtimeState(interp), interp, objc, objv, call->obj, call->target,
                       call->methodName, StartFrames{});
}

#ifdef SEFRA_CHECKS
// The chain's first mixin method is what the search finds.
void verifyFirstMixin(Tcl_Interp *interp, SefraObject *obj, const char *methodName,
                      Tcl_Obj *nameObj, const SefraCallChainStep *first) {
    Tcl_Command current = nullptr;
    SefraClass *cl = nullptr;
    Tcl_Command method = nextMixinMethod(interp, obj, nullptr, methodName, &cl, &current, nameObj);
    SEFRA_ASSERT(first == nullptr ? method == nullptr
                                  : method == first->cmd && cl == first->cl &&
                                        current == first->mixinToken);
}
#else
inline void verifyFirstMixin(Tcl_Interp *, SefraObject *, const char *, Tcl_Obj *,
                             const SefraCallChainStep *) {}
#endif

// A method of an object with mixins or filters that none of them
// intercepts: started as dispatchNR starts a plain call.
__attribute__((noinline)) int startPlainNR(SefraRuntimeState *rst, Tcl_Interp *interp, int objc,
                                           Tcl_Obj *const objv[], SefraObject *obj,
                                           const MethodTarget &target, const char *methodName) {
    Tcl_Command cmd = target.cmd;
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    if (tcla::cmdObjProc(cmd) == rst->objInterpProc && cmdCd != nullptr && !wantsChecks(obj) &&
        obj->teardown != nullptr &&
        callStackPushSynced(interp, rst, obj, target.cl, cmd, SEFRA_CSC_TYPE_PLAIN)) {
        (void)holdCallTargets(rst, obj, target.cl, cmd, target.name);
        Tcl_NRAddCallback(interp, dispatchDone, obj, rst, target.cl, const_cast<char *>(methodName));
        return startProcBodyIn(rst, cmdCd, interp, objc - 1, objv + 1);
    }
    return startMethod(rst, interp, objc - 1, objv + 1, obj, target, methodName, StartFrames{});
}

// Whether a call that would end in short must end as dispatchDone ends
// it: checks to make, words its entry owns, or a deletion it deferred.
__attribute__((always_inline)) inline bool needsFullEnd(SefraObject *obj,
                                                        const SefraCallStackEntry *top) {
    return wantsChecks(obj) || (top->callType & SEFRA_CSC_CALL_OWNS_WORDS) ||
           top->destroyedCmd != nullptr;
}

// The last of a short end, once the entry is popped: the error trace, then
// what the call held. data as for finishCall.
__attribute__((always_inline)) inline int finishShortEnd(ClientData data[], Tcl_Interp *interp,
                                                         SefraRuntimeState *rst,
                                                         uint16_t callType, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraClass *cl = static_cast<SefraClass *>(data[2]);
    rst->callIsDestroy = (callType & SEFRA_CSC_CALL_IS_DESTROY) != 0;
    if (result == TCL_ERROR) {
        SefraErrInProc(interp, obj->cmdName, classNameOf(cl), static_cast<const char *>(data[3]));
    }
    if (cl != nullptr) {
        releaseObjectRecord(&cl->object);
    }
    releaseObjectRecord(obj);
    return result;
}

// The end of the first method of a dispatch through interceptors started
// by startMixinChainNR or startFilterChainNR, as dispatchDone would end
// it (finishInterceptedDispatch), in short for the usual case: no checks,
// no deferred deletion and no request for unknown.
__attribute__((noinline)) int interceptedChainDone(ClientData data[], Tcl_Interp *interp,
                                                   int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraRuntimeState *rst = static_cast<SefraRuntimeState *>(data[1]);
    callStackSync(rst);
    SefraCallStackEntry *top = rst->callStackTop;
    uint16_t callType = top->callType;
    bool pending = top->filterFrame == &top->filterFrameStore
                       ? top->filterFrameStore.unknownPending != 0
                       : rst->unknownPending != 0;
    if (__builtin_expect(needsFullEnd(obj, top) || pending, 0)) {
        return dispatchDone(data, interp, result);
    }
    Tcl_Obj *runName = top->dispatchRunName;
    int outerPending = top->outerPending;
    top->dispatchObjv = nullptr;
    SefraCallChain *chain = top->chain;
    top->chain = nullptr;
    Tcl_Command held = top->heldCmd;
    top->heldCmd = nullptr;
    rst->callStackTop = top->below;
    rst->callDepth--;
    if (held != nullptr) {
        tcla::cmdRelease(held);
    }
    if (chain != nullptr) {
        callChainRelease(chain);
    }
    rst->unknownPending = outerPending;
    Tcl_DecrRefCount(runName);
    return finishShortEnd(data, interp, rst, callType, result);
}

// A dispatch through mixins alone whose cached chain starts with a mixin
// procedure: started as interceptedDispatch and startMethod start it, in
// short. False (nothing done) leaves it to them.
__attribute__((noinline)) bool startMixinChainNR(SefraRuntimeState *rst, SefraObject *obj,
                                                 Tcl_Interp *interp, int objc,
                                                 Tcl_Obj *const objv[], int flags,
                                                 const char *methodName, SefraCallChain *chain,
                                                 int *result) {
    const SefraCallChainStep &first = chain->steps[0];
    Tcl_Command cmd = first.cmd;
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    if (tcla::cmdObjProc(cmd) != rst->objInterpProc || cmdCd == nullptr || wantsChecks(obj) ||
        obj->teardown == nullptr) {
        return false;
    }
    verifyFirstMixin(interp, obj, methodName, objv[1], &first);
    callStackSync(rst);
    SefraClass *cl = first.cl;
    if (!callStackPushSynced(interp, rst, obj, cl, cmd, SEFRA_CSC_TYPE_ACTIVE_MIXIN)) {
        return false;  // the general path reports it
    }
    SefraCallStackEntry *entry = holdCallTargets(rst, obj, cl, cmd, objv[1]);
    entry->mixinFrameStore = SefraMixinStackFrame{first.mixinToken, nullptr, first.mixinNode,
                                                  obj->orderEpoch};
    entry->mixinFrame = &entry->mixinFrameStore;
    callChainHold(chain);
    entry->chain = chain;
    entry->chainStep = 0;
    // What the end of the dispatch needs, as InterceptHold keeps it.
    entry->dispatchObjv = objv;
    entry->dispatchObjc = objc;
    entry->dispatchFlags = static_cast<uint16_t>(flags);
    entry->outerPending = rst->unknownPending ? 1 : 0;
    rst->unknownPending = 0;
    Tcl_IncrRefCount(objv[1]);
    entry->dispatchRunName = objv[1];
    Tcl_NRAddCallback(interp, interceptedChainDone, obj, rst, cl, const_cast<char *>(methodName));
    *result = startProcBodyIn(rst, cmdCd, interp, objc - 1, objv + 1);
    return true;
}

// A dispatch whose first filter is a procedure without guard (the filter
// search left its node in filterFrame): started as interceptedDispatch
// and startMethod start it, in short. False (nothing done) leaves it to
// them.
__attribute__((noinline)) bool startFilterChainNR(SefraRuntimeState *rst, SefraObject *obj,
                                                  Tcl_Interp *interp, int objc,
                                                  Tcl_Obj *const objv[], int flags,
                                                  const MethodTarget &target, Tcl_Obj *runName,
                                                  const SefraFilterStackFrame &filterFrame,
                                                  const SefraMixinStackFrame *mixinFrame,
                                                  int *result) {
    Tcl_Command cmd = target.cmd;
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    const SefraCommandList *at = filterFrame.at;
    if (tcla::cmdObjProc(cmd) != rst->objInterpProc || cmdCd == nullptr || wantsChecks(obj) ||
        obj->teardown == nullptr || at == nullptr || filterFrame.atEpoch != obj->orderEpoch ||
        at->cmdPtr != cmd || at->clientData != nullptr || tcla::cmdIsDeleted(cmd)) {
        return false;
    }
    SefraClass *cl = target.cl;
    if (!callStackPushSynced(interp, rst, obj, cl, cmd, SEFRA_CSC_TYPE_ACTIVE_FILTER)) {
        return false;  // the general path reports it
    }
    SefraCallStackEntry *entry = holdCallTargets(rst, obj, cl, cmd, runName);
    entry->filterFrameStore = filterFrame;
    entry->filterFrameStore.head = entry;
    entry->filterFrame = &entry->filterFrameStore;
    if (mixinFrame != nullptr) {
        entry->mixinFrameStore = *mixinFrame;
        entry->mixinFrame = &entry->mixinFrameStore;
    }
    entry->filterStackEntry = entry->filterFrame;
    // What the end of the dispatch needs, as InterceptHold keeps it.
    entry->dispatchObjv = objv;
    entry->dispatchObjc = objc;
    entry->dispatchFlags = static_cast<uint16_t>(flags);
    entry->outerPending = rst->unknownPending ? 1 : 0;
    rst->unknownPending = 0;
    Tcl_IncrRefCount(runName);
    entry->dispatchRunName = runName;
    const char *methodName = runName->bytes != nullptr ? runName->bytes : Tcl_GetString(runName);
    Tcl_NRAddCallback(interp, interceptedChainDone, obj, rst, cl, const_cast<char *>(methodName));
    *result = startProcBodyIn(rst, cmdCd, interp, objc - 1, objv + 1);
    return true;
}

// Dispatch of an object with filters or mixins, on the non-recursive
// engine like any other: the frames go into the entry of the first
// method, where next finds them.
int interceptedDispatch(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                        Tcl_Obj *const objv[], int flags, const char *methodName) {
    // Held from the first search that may run a guard (which may destroy
    // the object) until the dispatch is over.
    struct GuardHold {
        SefraObject *obj = nullptr;  // strong (a record refCount) once taken
        Tcl_Obj *name = nullptr;     // a reference once taken
        void take(SefraObject *o) {
            if (obj == nullptr) {
                obj = o;
                name = o->cmdName;
                o->refCount++;
                Tcl_IncrRefCount(name);
            }
        }
        ~GuardHold() {
            if (obj != nullptr) {
                Tcl_DecrRefCount(name);  // in RecordHold's order
                releaseObjectRecord(obj);
            }
        }
    } hold;
    MethodTarget target;
    SefraFilterStackFrame filterFrame{nullptr, objv[1], nullptr, 0, nullptr, 0, nullptr};
    SefraMixinStackFrame mixinFrame{nullptr, nullptr, nullptr, 0};
    StartFrames frames;
    frames.copy = true;
    Tcl_Obj *runName = objv[1];
    if ((obj->flags & kFilterOrderBits) == kFilterOrderBits && rst->doFilters &&
        !(flags & SEFRA_CM_NO_FILTERS) && rst->guardCount == 0 &&
        !(rst->callStackTop->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER &&
          callStackVarFrameEntry(interp, rst)->self == obj)) {
        Tcl_Command current;
        SefraClass *cl = nullptr;
        Tcl_Obj *filterName = nullptr;
        Tcl_Command filter =
            nextFilterMethod(interp, obj, &filterFrame, &current, &cl, &filterName);
        if (filter != nullptr) {
            filterFrame.currentCmd = current;
            target = MethodTarget{filter, cl, SEFRA_CSC_TYPE_ACTIVE_FILTER};
            frames.filter = &filterFrame;
            // A filter runs under its own name, held for the call.
            runName = filterName;
        }
    }
    if ((obj->flags & kMixinOrderBits) == kMixinOrderBits) {
        frames.mixin = &mixinFrame;
        // The first mixin method from the cached chain where there is
        // one (no guard decides), else by the search.
        SefraCallChain *chain =
            target.cmd == nullptr ? callChainFor(rst, obj, objv[1], methodName) : nullptr;
        if (chain != nullptr) {
            if (chain->mixinCount == 0) {
                verifyFirstMixin(interp, obj, methodName, objv[1], nullptr);
                frames.mixin = nullptr;  // no mixin has the method
            } else if (callChainStepLive(&chain->steps[0])) {
                // No filter runs (target is empty): a procedure starts in short.
                int result;
                if (startMixinChainNR(rst, obj, interp, objc, objv, flags, methodName, chain,
                                      &result)) {
                    return result;
                }
                const SefraCallChainStep &first = chain->steps[0];
                verifyFirstMixin(interp, obj, methodName, objv[1], &first);
                mixinFrame.currentCmd = first.mixinToken;
                mixinFrame.at = first.mixinNode;
                mixinFrame.atEpoch = obj->orderEpoch;
                target = MethodTarget{first.cmd, first.cl, SEFRA_CSC_TYPE_ACTIVE_MIXIN};
                frames.chain = chain;
            }
        }
        if (target.cmd == nullptr && frames.mixin != nullptr) {
            hold.take(obj);
            Tcl_Command current;
            SefraClass *cl = nullptr;
            Tcl_Command method = nextMixinMethod(interp, obj, nullptr, methodName, &cl, &current, objv[1]);
            // A guard may have destroyed the object.
            if (method != nullptr && !(obj->flags & SEFRA_DESTROYED)) {
                mixinFrame.currentCmd = current;
                target = MethodTarget{method, cl, SEFRA_CSC_TYPE_ACTIVE_MIXIN};
            } else {
                frames.mixin = nullptr;
            }
        }
    }
    callStackSync(rst);  // guards may have run a coroutine
    if (target.cmd == nullptr && !findMethod(obj, objv[1], methodName, &target)) {
        int outerPending = rst->unknownPending;
        int result = unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
        rst->unknownPending = outerPending;
        return result;
    }
    target.name = objv[1];
    if (frames.filter == nullptr && frames.mixin == nullptr) {
        // Nothing intercepts: the plain path, in short for a procedure.
        if (tcla::cmdObjProc(target.cmd) == rst->objInterpProc) {
            return startPlainNR(rst, interp, objc, objv, obj, target, methodName);
        }
        return startMethod(rst, interp, objc - 1, objv + 1, obj, target, methodName, frames);
    }
    if (frames.filter != nullptr) {
        int result;
        if (startFilterChainNR(rst, obj, interp, objc, objv, flags, target, runName, filterFrame,
                               frames.mixin, &result)) {
            return result;
        }
    }
    // Only this call's filter chain may ask for unknown; an outer chain's
    // request waits until the call is over. The method's entry keeps what
    // the end of the dispatch needs (endInterceptedDispatch).
    InterceptHold intercept{objv, objc, flags, rst->unknownPending ? 1 : 0, runName};
    rst->unknownPending = 0;
    Tcl_IncrRefCount(runName);
    frames.intercept = &intercept;
    target.name = runName;
    return startMethod(rst, interp, objc - 1, objv + 1, obj, target, Tcl_GetString(runName),
                       frames);
}

// Dispatches objv[1] on obj on the non-recursive engine: brings stale
// mixin and filter orders up to date, then takes the filters, the
// mixins or, in two flag tests, the plain path. The body of
// dispatchMethodNR, inlined into the object command.
__attribute__((always_inline)) inline int dispatchNR(SefraRuntimeState *rst, SefraObject *obj,
                                                    Tcl_Interp *interp, int objc,
                                                    Tcl_Obj *const objv[], int flags) {
    if (__builtin_expect(stackGuardBelow(rst->stackLimit), 0)) {
        return stackGuardError(interp);
    }
    // A method name nearly always has its string already.
    const char *methodName = objv[1]->bytes != nullptr ? objv[1]->bytes : Tcl_GetString(objv[1]);

    // Two flag tests for an object without mixins and filters: both
    // orders valid, neither defined.
    uint16_t entryFlags = obj->flags;
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if (__builtin_expect((entryFlags & kBothValid) != kBothValid, 0)) {
        if (!(entryFlags & SEFRA_FILTER_ORDER_VALID)) {
            ensureFilterOrder(interp, obj);
        }
        if (!(entryFlags & SEFRA_MIXIN_ORDER_VALID)) {
            ensureMixinOrder(interp, obj);
        }
    }
    SEFRA_ASSERT(obj->refCount > 0 && objectOrdersSound(obj));
    if (__builtin_expect(
            (obj->flags & (SEFRA_FILTER_ORDER_DEFINED | SEFRA_MIXIN_ORDER_DEFINED)) != 0, 0)) {
        // Mixin classes may have new instfilters.
        if (!(obj->flags & SEFRA_FILTER_ORDER_VALID) ||
            ((obj->flags & SEFRA_MIXIN_ORDER_DEFINED) && obj->filterEpoch != rst->filterEpoch)) {
            ensureFilterOrder(interp, obj);
        }
        return interceptedDispatch(rst, obj, interp, objc, objv, flags, methodName);
    }

    MethodTarget target;
    if (!findMethod(obj, objv[1], methodName, &target)) {
        return unknownProtocolNR(rst, obj, interp, objc, objv, flags, methodName);
    }
    target.name = objv[1];
    // The usual case in short: a procedure on a live object without
    // checks, as startMethod would run it.
    Tcl_Command cmd = target.cmd;
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    if (__builtin_expect(tcla::cmdObjProc(cmd) == rst->objInterpProc && cmdCd != nullptr &&
                             !wantsChecks(obj) && obj->teardown != nullptr,
                         1) &&
        callStackPushSynced(interp, rst, obj, target.cl, cmd, SEFRA_CSC_TYPE_PLAIN)) {
        (void)holdCallTargets(rst, obj, target.cl, cmd, objv[1]);
        Tcl_NRAddCallback(interp, dispatchDone, obj, rst, target.cl, const_cast<char *>(methodName));
        return startProcBodyIn(rst, cmdCd, interp, objc - 1, objv + 1);
    }
    if (cmdCd == nullptr) {
        return startNativeMethod(rst, interp, objc - 1, objv + 1, obj, target, methodName);
    }
    return startMethod(rst, interp, objc - 1, objv + 1, obj, target, methodName, StartFrames{});
}

}  // namespace

int dispatchMethodNR(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                     int flags) {
    return dispatchNR(runtimeState(interp), obj, interp, objc, objv, flags);
}

int dispatchMethodNRIn(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                       Tcl_Obj *const objv[], int flags) {
    return dispatchNR(rst, obj, interp, objc, objv, flags);
}

// Starts a method found by a next search or for an intercepted call (see
// dispatch.h): the C-stack bound, the entry with its frames, then the
// body on the non-recursive engine.
int startMethodNR(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                  SefraObject *obj, Tcl_Command cmd, SefraClass *cl, uint16_t frameType,
                  const NextCallHold &next, SefraFilterStackFrame *filterFrame,
                  SefraMixinStackFrame *mixinFrame) {
    if (__builtin_expect(stackGuardBelow(rst->stackLimit), 0)) {
        int result = stackGuardError(interp);
        finishNextCall(next.caller, next.vector, next.count, next.name, next.chain);
        return result;
    }
    callStackSync(rst);  // the search's guards may have run a coroutine
    const char *methodName =
        next.name->bytes != nullptr ? next.name->bytes : Tcl_GetString(next.name);
    // The usual case in short: a procedure that is not a filter with a
    // guard, on an object without checks, as startMethod would run it. The
    // filter search left a filter's node in the frame.
    bool isFilter = frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER;
    if (__builtin_expect(!wantsChecks(obj) &&
                             (!isFilter || (filterFrame->at != nullptr &&
                                            filterFrame->atEpoch == obj->orderEpoch &&
                                            filterFrame->at->cmdPtr == cmd &&
                                            filterFrame->at->clientData == nullptr)),
                         1)) {
        ClientData cmdCd = tcla::cmdObjClientData(cmd);
        if (tcla::cmdObjProc(cmd) == rst->objInterpProc && cmdCd != nullptr &&
            callStackPushSynced(interp, rst, obj, cl, cmd, frameType)) {
            rst->callIsDestroy = 0;
            obj->refCount++;
            if (cl != nullptr) {
                cl->object.refCount++;
            }
            tcla::cmdHold(cmd);
            SefraCallStackEntry *entry = rst->callStackTop;
            entry->heldCmd = cmd;
            entry->nameObj = next.name;
            entry->nextName = next.name;
            entry->nextVector = next.vector;
            entry->nextVectorCount = next.count;
            entry->chain = next.chain;
            entry->chainStep = next.chainStep;
            entry->mixinFrame = mixinFrame;
            entry->filterFrame = filterFrame;
            if (isFilter) {
                entry->filterStackEntry = filterFrame;
            }
            Tcl_NRAddCallback(interp, dispatchDone, obj, rst, cl, const_cast<char *>(methodName));
            if (obj->teardown == nullptr) {
                return TCL_OK;  // the object is being torn down: ignore the call
            }
            return startProcBodyIn(rst, cmdCd, interp, objc, objv);
        }
    }
    StartFrames frames;
    frames.filter = filterFrame;
    frames.mixin = mixinFrame;
    frames.next = &next;
    return startMethod(rst, interp, objc, objv, obj, MethodTarget{cmd, cl, frameType, next.name},
                       methodName, frames);
}

void finishNextCall(SefraCallStackEntry *e, Tcl_Obj **vector, int count, Tcl_Obj *name,
                    SefraCallChain *chain) {
    endNextCall(e, vector, count, name, chain);
}

namespace {

// The end of a method started by startNextStepNR, as dispatchDone would
// end it, in short for the usual case.
int nextStepDone(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraRuntimeState *rst = static_cast<SefraRuntimeState *>(data[1]);
    callStackSync(rst);
    SefraCallStackEntry *top = rst->callStackTop;
    uint16_t callType = top->callType;
    if (__builtin_expect(needsFullEnd(obj, top), 0)) {
        return dispatchDone(data, interp, result);
    }
    SefraCallStackEntry *caller = top->below;
    Tcl_Command held = top->heldCmd;
    top->heldCmd = nullptr;
    SefraCallChain *chain = top->chain;
    top->chain = nullptr;
    Tcl_Obj *name = top->nextName;
    rst->callStackTop = caller;
    rst->callDepth--;
    tcla::cmdRelease(held);
    if (chain != nullptr) {
        callChainRelease(chain);
    }
    reactivateCaller(caller);
    Tcl_DecrRefCount(name);
    return finishShortEnd(data, interp, rst, callType, result);
}

}  // namespace

namespace {

// What a bare next found and how it is started.
struct NextStep {
    Tcl_Command cmd;
    SefraClass *cl;
    uint16_t frameType;
    Tcl_Command mixinToken;       // a mixin method's class, or NULL
    SefraCommandList *mixinNode;  // its node in the mixin order
    SefraCallChain *chain;        // the chain it was found in, or NULL
    int step;
};

// startNextStepNR and startNextFilterNR: the method of a bare next from
// e, started as nextInvokeNR and startMethodNR would start it.
__attribute__((always_inline)) inline bool startNextProcNR(SefraRuntimeState *rst,
                                                           Tcl_Interp *interp,
                                                           SefraCallStackEntry *e,
                                                           const NextStep &next, Tcl_Obj *name,
                                                           int *result) {
    SefraObject *obj = e->self;
    Tcl_Command cmd = next.cmd;
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    SefraMixinStackFrame *mixinFrame = e->mixinFrame;
    Tcl_CallFrame *frame = e->currentFramePtr;
    // The general path passes the words of a frame that has none.
    if (frame == nullptr || tcla::frameObjc(frame) < 1 || wantsChecks(obj) ||
        tcla::cmdObjProc(cmd) != rst->objInterpProc || cmdCd == nullptr ||
        (next.mixinToken != nullptr && mixinFrame == nullptr) ||
        stackGuardBelow(rst->stackLimit)) {
        return false;
    }
    SefraClass *cl = next.cl;
    if (!callStackPushSynced(interp, rst, obj, cl, cmd, next.frameType)) {
        return false;  // the general path reports it
    }
    // The calling entry waits for its next call.
    SefraFilterStackFrame *filterFrame = e->filterFrame;
    if (filterFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_FILTER;
        }
        if (next.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            filterFrame->currentCmd = cmd;
        }
        filterFrame->unknownPending = 0;
    }
    if (mixinFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_MIXIN;
        }
        if (next.mixinToken != nullptr) {
            mixinFrame->currentCmd = next.mixinToken;
            mixinFrame->at = next.mixinNode;
            mixinFrame->atEpoch = obj->orderEpoch;
        }
    }
    e->callType |= SEFRA_CSC_CALL_IS_NEXT;
    Tcl_IncrRefCount(name);
    if (next.chain != nullptr) {
        callChainHold(next.chain);
    }
    SefraCallStackEntry *entry = holdCallTargets(rst, obj, cl, cmd, name);
    entry->nextName = name;
    entry->nextVector = nullptr;
    entry->nextVectorCount = 0;
    entry->chain = next.chain;
    entry->chainStep = next.step;
    entry->mixinFrame = mixinFrame;
    entry->filterFrame = filterFrame;
    if (next.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
        entry->filterStackEntry = filterFrame;
    }
    const char *methodName = name->bytes != nullptr ? name->bytes : Tcl_GetString(name);
    Tcl_NRAddCallback(interp, nextStepDone, obj, rst, cl, const_cast<char *>(methodName));
    if (obj->teardown == nullptr) {
        *result = TCL_OK;  // the object is being torn down: ignore the call
        return true;
    }
    // A bare next passes the running method's own arguments.
    *result = startProcBodyIn(rst, cmdCd, interp, tcla::frameObjc(frame), tcla::frameObjv(frame));
    return true;
}

}  // namespace

namespace {

// How the method of a chain's step is started.
inline NextStep chainStep(SefraCallChain *chain, int step) {
    const SefraCallChainStep &found = chain->steps[step];
    return NextStep{found.cmd,
                    found.cl,
                    found.mixinToken != nullptr ? SEFRA_CSC_TYPE_ACTIVE_MIXIN
                                                : SEFRA_CSC_TYPE_PLAIN,
                    found.mixinToken,
                    found.mixinNode,
                    chain,
                    step};
}

}  // namespace

bool startNextStepNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *e,
                     SefraCallChain *chain, int step, Tcl_Obj *name, int *result) {
    return startNextProcNR(rst, interp, e, chainStep(chain, step), name, result);
}

namespace {

// Whether a word is "--noArgs". A number without a string is not, and
// gets no string made for the test.
bool isNoArgsWord(Tcl_Obj *word) {
    if (word->bytes == nullptr && word->typePtr != nullptr) {
        static std::atomic<const Tcl_ObjType *> intType{nullptr};
        static std::atomic<const Tcl_ObjType *> wideType{nullptr};
        static std::atomic<const Tcl_ObjType *> doubleType{nullptr};
        const Tcl_ObjType *type = word->typePtr;
        if (type == cachedTclType("int", &intType) || type == cachedTclType("wideInt", &wideType) ||
            type == cachedTclType("double", &doubleType)) {
            return false;
        }
    }
    const char *text = Tcl_GetString(word);
    return text[0] == '-' && std::strcmp(text, "--noArgs") == 0;
}

// The end of a filter chain at a method that is not a procedure (a
// native method, a forwarder, an alias): started by startMethodNR as the
// general next would start what its search finds again, with the
// filter's own arguments. False where that does not apply.
bool startNextOtherNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *e,
                      const NextStep &next, Tcl_Obj *name, int *result) {
    Tcl_CallFrame *frame = e->currentFramePtr;
    SefraMixinStackFrame *mixinFrame = e->mixinFrame;
    if (frame == nullptr || tcla::frameObjc(frame) < 1 ||
        tcla::cmdObjProc(next.cmd) == rst->objInterpProc ||
        (next.mixinToken != nullptr && mixinFrame == nullptr)) {
        return false;
    }
    int objc = tcla::frameObjc(frame);
    Tcl_Obj *const *objv = tcla::frameObjv(frame);
    Tcl_ResetResult(interp);  // anything but a procedure starts from no result
    Tcl_IncrRefCount(name);
    if (mixinFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_MIXIN;
        }
        if (next.mixinToken != nullptr) {
            mixinFrame->currentCmd = next.mixinToken;
        }
    }
    SefraFilterStackFrame *filterFrame = e->filterFrame;
    if (filterFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_FILTER;
        }
        filterFrame->unknownPending = 0;
    }
    int passed = objc > 1 && isNoArgsWord(objv[1]) ? 1 : objc;
    e->callType |= SEFRA_CSC_CALL_IS_NEXT;
    if (next.chain != nullptr) {
        callChainHold(next.chain);
    }
    NextCallHold hold{e, nullptr, objc, name, next.chain, next.step};
    *result = startMethodNR(rst, interp, passed, objv, e->self, next.cmd, next.cl, next.frameType,
                            hold, filterFrame, mixinFrame);
    return true;
}

}  // namespace

// Apart from startNextStepNR, whose one caller is the plain next.
__attribute__((noinline)) bool startNextStepInFilterNR(SefraRuntimeState *rst, Tcl_Interp *interp,
                                                       SefraCallStackEntry *e,
                                                       SefraCallChain *chain, int step,
                                                       Tcl_Obj *name, int *result) {
    NextStep next = chainStep(chain, step);
    return startNextProcNR(rst, interp, e, next, name, result) ||
           startNextOtherNR(rst, interp, e, next, name, result);
}

__attribute__((noinline)) bool startNextFilterNR(SefraRuntimeState *rst, Tcl_Interp *interp,
                                                 SefraCallStackEntry *e, Tcl_Command filter,
                                                 SefraClass *cl, Tcl_Obj *name, int *result) {
    // Only a filter without guard: the search left its node in the frame.
    SefraFilterStackFrame *frame = e->filterFrame;
    if (frame->at == nullptr || frame->atEpoch != e->self->orderEpoch ||
        frame->at->cmdPtr != filter || frame->at->clientData != nullptr) {
        return false;
    }
    NextStep next{filter, cl, SEFRA_CSC_TYPE_ACTIVE_FILTER, nullptr, nullptr, nullptr, 0};
    return startNextProcNR(rst, interp, e, next, name, result);
}

int dispatchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   int flags) {
    CNestingScope nesting(interp);
    if (!nesting.ok()) {
        return TCL_ERROR;
    }
    SyncDispatch call{obj, flags};
    return Tcl_NRCallObjProc(interp, syncDispatch, &call, objc, objv);
}

int invokeMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                 Tcl_Command cmd, SefraObject *obj, SefraClass *cl, const char *methodName,
                 uint16_t frameType) {
    CNestingScope nesting(interp);
    if (!nesting.ok()) {
        return TCL_ERROR;
    }
    SyncInvoke call{cd, MethodTarget{cmd, cl, frameType}, obj, methodName};
    return Tcl_NRCallObjProc(interp, syncInvoke, &call, objc, objv);
}

void freeMethodCache(SefraClass *cl) {
    if (cl->methodCache == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(cl->methodCache, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        CachedMethod *cached = static_cast<CachedMethod *>(Tcl_GetHashValue(h));
        if (cached->cmd != nullptr) {
            tcla::cmdRelease(cached->cmd);
        }
        sefraFree(cached);
    }
    Tcl_DeleteHashTable(cl->methodCache);
    sefraFree(cl->methodCache);
    cl->methodCache = nullptr;
}

int classUnknownMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    ArgVector call(objc + 1);
    call[0] = obj->cmdName;
    call[1] = globalName(rst, kGnCreate);
    for (int i = 1; i < objc; i++) {
        call[i + 1] = objv[i];
    }
    // Without a create method the class would ask unknown to create
    // "create", and so on without end; it fails instead.
    return dispatchMethod(obj, interp, objc + 1, call.data(), SEFRA_CM_NO_UNKNOWN);
}

extern "C" int SefraCallMethodWithArgs(ClientData cd, Tcl_Interp *interp, Tcl_Obj *method,
                                       Tcl_Obj *arg, int objc, Tcl_Obj *const objv[], int flags) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || method == nullptr || objc < 0 || (objc > 0 && arg == nullptr)) {
        return SefraErrMsg(interp, "SefraCallMethodWithArgs: bad arguments",
                           TCL_STATIC);
    }
    int count = objc + 2;
    ArgVector call(count);
    call[0] = obj->cmdName;
    call[1] = method;
    if (objc > 0) {
        call[2] = arg;
        for (int i = 1; i < objc; i++) {
            call[i + 2] = objv[i - 1];
        }
    }
    return dispatchMethod(obj, interp, count, call.data(), flags);
}

// ---------------------------------------------------------------------
// The object command.

int objectNRCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (objc == 1) {
        // The vector lives on this C stack frame, so the call must finish
        // before we return.
        SefraRuntimeState *rst = runtimeState(interp);
        Tcl_Obj *call[2] = {objv[0], globalName(rst, kGnDefaultmethod)};
        // The system's word: a class without it does not create an object
        // named "defaultmethod".
        return dispatchMethod(obj, interp, 2, call, SEFRA_CM_NO_UNKNOWN);
    }
    return dispatchNR(runtimeState(interp), obj, interp, objc, objv, 0);
}
