// callstack.h --
//
// The stacks of method activations kept beside Tcl's call frames, one per
// execution environment (the interpreter's and each coroutine's). Entries
// live in chunks that are never moved, so pointers to them stay valid
// while they are in use; the loops go down through `below`.

#ifndef SEFRA_CALLSTACK_H
#define SEFRA_CALLSTACK_H

#include "records.h"
#include "sefraInt.h"

constexpr const char *kTooManyNestedCalls = "too many nested calls to Tcl_EvalObj (infinite loop?)";

// Sets up the stacks of a new state, and frees them with the state.
void callStackInit(Tcl_Interp *interp, SefraRuntimeState *rst);
void callStackFree(SefraRuntimeState *rst);

// The slow part of a push: more storage, or the nesting limit.
bool callStackPushSlow(Tcl_Interp *interp, SefraRuntimeState *rst);

// Pushes an entry on the active stack, which the caller has just made
// that of the running environment (runtimeState does); on overflow sets
// the error result and returns false, and the caller must not pop.
inline bool callStackPushSynced(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self,
                                SefraClass *cl, Tcl_Command cmd, uint16_t frameType) {
    SefraCallStackEntry *e = rst->callStackTop->above;
    if (__builtin_expect(e == nullptr || rst->callDepth >= kCallStackSize - 1, 0)) {
        if (!callStackPushSlow(interp, rst)) {
            return false;
        }
        e = rst->callStackTop->above;
    }
    rst->callStackTop = e;
    rst->callDepth++;
    e->self = self;
    e->cl = cl;
    e->cmdPtr = cmd;
    e->destroyedCmd = nullptr;
    e->currentFramePtr = nullptr;
    e->frameType = frameType;
    e->callType = 0;
    e->filterStackEntry = nullptr;
    e->heldCmd = nullptr;
    e->filterFrame = nullptr;
    e->mixinFrame = nullptr;
    e->nameObj = nullptr;
    e->nextName = nullptr;
    e->dispatchObjv = nullptr;
    e->chain = nullptr;
    return true;
}

// The same for any caller.
inline bool callStackPush(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self,
                          SefraClass *cl, Tcl_Command cmd, uint16_t frameType) {
    callStackSync(rst);
    return callStackPushSynced(interp, rst, self, cl, cmd, frameType);
}

// Pops the top entry, completing a deferred command deletion.
void callStackPop(Tcl_Interp *interp, SefraRuntimeState *rst);
// The same when the active stack is known to be the running one.
void callStackPopSynced(Tcl_Interp *interp, SefraRuntimeState *rst);
// Marks every activation of obj destroyed, or deletes its command now
// when it has none.
void callStackDestroyObject(Tcl_Interp *interp, SefraObject *obj);
// The entry of the method the current variable frame belongs to.
SefraCallStackEntry *callStackVarFrameEntry(Tcl_Interp *interp, SefraRuntimeState *rst);
// Records the Tcl frame of the method whose body is starting.
void callStackRecordFrame(Tcl_Interp *interp, SefraRuntimeState *rst);
// The top entry's method has returned but its entry is still pushed (for
// the checks after the call): forgets its Tcl frame if that has been popped,
// so that self, uplevel and upvar never follow it.
void callStackForgetEndedFrame(Tcl_Interp *interp, SefraRuntimeState *rst);
// Pops every entry of every stack with the full pop logic (shutdown).
void callStackEmpty(Tcl_Interp *interp, SefraRuntimeState *rst);
// Ends the coroutines that are suspended with entries on their stacks, so
// that their methods are unwound while the state is still there.
void callStackEndSuspended(Tcl_Interp *interp, SefraRuntimeState *rst);
// Whether the nearest activation of obj belongs to a dispatch through
// mixins or filters.
bool callStackInInterceptedCall(SefraRuntimeState *rst, SefraObject *obj);
// The receiver when the top entry is the one dispatch pushed for method
// cmd, which then runs as a method; NULL when it runs as a plain command.
inline SefraObject *callStackMethodSelf(SefraRuntimeState *rst, Tcl_Command cmd) {
    SefraCallStackEntry *top = rst->callStackTop;
    if (top != rst->callStack && top->cmdPtr != nullptr && top->cmdPtr == cmd) {
        return top->self;
    }
    return nullptr;
}
// Gives back the words a native method handed to e with
// SEFRA_CSC_CALL_OWNS_WORDS, and what else its ownedRelease frees.
void callStackReleaseOwned(SefraCallStackEntry *e);
// Entry 1, the first above the bottom (it exists even when unused).
inline SefraCallStackEntry *callStackFirst(SefraRuntimeState *rst) { return rst->callStack->above; }

// Calls visit(stack) for every stack but the active one (those of
// suspended coroutines) until it returns false.
template <typename Visit>
void callStackForSuspended(SefraRuntimeState *rst, Visit visit) {
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(rst->stacks, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        SefraCallStack *stack = static_cast<SefraCallStack *>(Tcl_GetHashValue(h));
        if (stack != rst->activeStack && !visit(stack)) {
            return;
        }
    }
}

// Calls visit(entry) for every entry in use, in every stack (the active
// one first, each from its top down).
template <typename Visit>
void callStackForAll(SefraRuntimeState *rst, Visit visit) {
    rst->activeStack->top = rst->callStackTop;
    rst->activeStack->depth = rst->callDepth;
    for (SefraCallStackEntry *e = rst->callStackTop; e != rst->callStack; e = e->below) {
        visit(e);
    }
    if (rst->stacks->numEntries <= 1) {
        return;  // only the active stack
    }
    callStackForSuspended(rst, [&visit](SefraCallStack *stack) {
        for (SefraCallStackEntry *e = stack->top; e != stack->bottom; e = e->below) {
            visit(e);
        }
        return true;
    });
}

// A call from C runs to its end on the C stack, whose depth the recursion
// limit does not bound: at most kCallStackSize - 1 such calls nest in a
// thread (the C stack is the thread's).
extern __attribute__((tls_model("initial-exec"))) thread_local int cCallNesting;
class [[nodiscard]] CNestingScope {
  public:
    explicit CNestingScope(Tcl_Interp *interp) {
        ok_ = cCallNesting < kCallStackSize - 1;
        if (__builtin_expect(ok_, 1)) {
            cCallNesting++;
        } else {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(kTooManyNestedCalls, -1));
        }
    }
    ~CNestingScope() {
        if (ok_) {
            cCallNesting--;
        }
    }
    CNestingScope(const CNestingScope &) = delete;
    CNestingScope &operator=(const CNestingScope &) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Pairs a push with its pop on every path out of a scope.
class [[nodiscard]] CallStackGuard {
  public:
    // The entry's class is held while the entry is on the stack: the code
    // run meanwhile may destroy it.
    CallStackGuard(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self, SefraClass *cl,
                   Tcl_Command cmd, uint16_t frameType)
        : interp_(interp),
          rst_(rst),
          cl_(cl),
          pushed_(callStackPush(interp, rst, self, cl, cmd, frameType)) {
        if (cl_ != nullptr) {
            cl_->object.refCount++;
        }
    }
    ~CallStackGuard() {
        if (pushed_) {
            callStackPop(interp_, rst_);
        }
        if (cl_ != nullptr) {
            releaseObjectRecord(&cl_->object);
        }
    }
    CallStackGuard(const CallStackGuard &) = delete;
    CallStackGuard &operator=(const CallStackGuard &) = delete;
    bool pushed() const { return pushed_; }

  private:
    Tcl_Interp *interp_;
    SefraRuntimeState *rst_;
    SefraClass *cl_;  // strong (a record refCount), or NULL
    bool pushed_;
};

#endif  // SEFRA_CALLSTACK_H
