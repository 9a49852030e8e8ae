// callstack.cpp --
//
// Push and pop never allocate once a stack has grown to its depth; the
// scans below run only when an object is destroyed during its own method
// or code asks which method it is in. Stacks of coroutines are found by
// their execution environment and go back to a pool when they empty.

#include "callstack.h"

#include <cstring>
#include <vector>

#include "checks.h"
#include "hooks.h"
#include "memory.h"
#include "records.h"
#include "stackguard.h"
#include "tclAdapter.h"

// A piece of storage: its entries are linked once, when it is made.
struct SefraCallStackChunk {
    SefraCallStackChunk *next;  // strong: the following chunk, or NULL
    int size;
    SefraCallStackEntry entries[1];  // size entries
};

__attribute__((tls_model("initial-exec"))) thread_local int cCallNesting = 0;

namespace {

// The first chunk is small, as most stacks (and every coroutine's) are
// shallow; later ones are large.
constexpr int kFirstChunk = 64;
constexpr int kLaterChunk = 1024;

SefraCallStackChunk *newChunk(int size, SefraCallStackEntry *below) {
    size_t bytes = sizeof(SefraCallStackChunk) + sizeof(SefraCallStackEntry) * (size - 1);
    SefraCallStackChunk *chunk = static_cast<SefraCallStackChunk *>(sefraAllocRaw(bytes));
    std::memset(chunk, 0, bytes);
    chunk->size = size;
    for (int i = 0; i < size; i++) {
        chunk->entries[i].below = i > 0 ? &chunk->entries[i - 1] : below;
        chunk->entries[i].above = i + 1 < size ? &chunk->entries[i + 1] : nullptr;
    }
    if (below != nullptr) {
        below->above = &chunk->entries[0];
    }
    return chunk;
}

SefraCallStack *newStack() {
    SefraCallStack *stack = sefraNew<SefraCallStack>();
    stack->chunks = newChunk(kFirstChunk, nullptr);
    stack->bottom = &stack->chunks->entries[0];
    stack->top = stack->bottom;
    return stack;
}

void freeStack(SefraCallStack *stack) {
    for (SefraCallStackChunk *c = stack->chunks; c != nullptr;) {
        SefraCallStackChunk *next = c->next;
        sefraFree(c);
        c = next;
    }
    sefraFree(stack);
}

// The most entries (with the bottom) in use in one stack.
int nestingLimit(SefraRuntimeState *rst) {
    int limit = *rst->nestingLimitSlot;
    return limit > kCallStackSize ? limit : kCallStackSize;
}

// Whether some entry of any stack below or beside e has self obj.
bool otherActivation(SefraRuntimeState *rst, SefraCallStackEntry *e, SefraObject *obj) {
    bool found = false;
    callStackForAll(rst, [&](SefraCallStackEntry *other) {
        if (other != e && other->self == obj) {
            found = true;
        }
    });
    return found;
}

}  // namespace

void callStackInit(Tcl_Interp *interp, SefraRuntimeState *rst) {
    rst->execEnvSlot = tcla::execEnvSlot(interp);
    rst->nestingLimitSlot = tcla::nestingLimitSlot(interp);
    rst->stacks = sefraNew<Tcl_HashTable>();
    Tcl_InitHashTable(rst->stacks, TCL_ONE_WORD_KEYS);
    rst->activeEnv = nullptr;
    rst->activeStack = nullptr;
    callStackSwitch(rst, *rst->execEnvSlot);
}

void callStackFree(SefraRuntimeState *rst) {
    sefraHooks.clearCallChains(rst);
    if (rst->stacks == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(rst->stacks, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        freeStack(static_cast<SefraCallStack *>(Tcl_GetHashValue(h)));
    }
    Tcl_DeleteHashTable(rst->stacks);
    sefraFree(rst->stacks);
    rst->stacks = nullptr;
    while (rst->freeStacks != nullptr) {
        SefraCallStack *next = rst->freeStacks->nextFree;
        freeStack(rst->freeStacks);
        rst->freeStacks = next;
    }
    rst->activeStack = nullptr;
    rst->callStack = rst->callStackTop = nullptr;
}

// Saves the active stack's top and depth, hands it to the pool when it is
// empty, and makes the stack of env (found, reused or new) the active one.
void callStackSwitch(SefraRuntimeState *rst, void *env) {
    if (rst->stacks == nullptr) {
        return;  // the state is being freed
    }
    SefraCallStack *current = rst->activeStack;
    if (current != nullptr) {
        current->top = rst->callStackTop;
        current->depth = rst->callDepth;
        if (current->depth == 0) {
            // An empty stack is not kept for its environment, which may end
            // without telling us: it goes back to the pool.
            Tcl_HashEntry *h = Tcl_FindHashEntry(rst->stacks, current->env);
            if (h != nullptr) {
                Tcl_DeleteHashEntry(h);
            }
            current->env = nullptr;
            current->nextFree = rst->freeStacks;
            rst->freeStacks = current;
        }
    }
    int isNew;
    Tcl_HashEntry *h = Tcl_CreateHashEntry(rst->stacks, env, &isNew);
    SefraCallStack *stack;
    if (isNew) {
        stack = rst->freeStacks;
        if (stack != nullptr) {
            rst->freeStacks = stack->nextFree;
            stack->nextFree = nullptr;
        } else {
            stack = newStack();
        }
        stack->env = env;
        Tcl_SetHashValue(h, stack);
    } else {
        stack = static_cast<SefraCallStack *>(Tcl_GetHashValue(h));
    }
    rst->activeStack = stack;
    rst->activeEnv = env;
    rst->callStack = stack->bottom;
    rst->callStackTop = stack->top;
    rst->callDepth = stack->depth;
}

bool callStackPushSlow(Tcl_Interp *interp, SefraRuntimeState *rst) {
    // Past the usual depth, calls from C that nest (create, configure and
    // their scripts) could use up the C stack before the recursion limit
    // is reached.
    if (rst->callDepth + 1 >= nestingLimit(rst) || stackGuardBelow(rst->stackLimit)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(kTooManyNestedCalls, -1));
        return false;
    }
    SefraCallStackEntry *top = rst->callStackTop;
    if (top->above == nullptr) {
        SefraCallStackChunk *last = rst->activeStack->chunks;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = newChunk(kLaterChunk, &last->entries[last->size - 1]);
    }
    return true;
}

void callStackReleaseOwned(SefraCallStackEntry *e) {
    if (!(e->callType & SEFRA_CSC_CALL_OWNS_WORDS)) {
        return;
    }
    e->callType &= static_cast<uint16_t>(~SEFRA_CSC_CALL_OWNS_WORDS);
    for (int i = 0; i < e->ownedCount; i++) {
        Tcl_DecrRefCount(e->ownedWords[i]);
    }
    e->ownedCount = 0;
    if (e->ownedRelease != nullptr) {
        e->ownedRelease(e->ownedData);
        e->ownedRelease = nullptr;
    }
}

// Gives back what a next call or a native method left in e (shutdown:
// the call never ends).
static void dropNextHold(SefraCallStackEntry *e) {
    callStackReleaseOwned(e);
    if (e->dispatchObjv != nullptr) {
        e->dispatchObjv = nullptr;
        Tcl_DecrRefCount(e->dispatchRunName);
    }
    if (e->chain != nullptr) {
        if (--e->chain->refCount <= 0) {
            sefraHooks.freeCallChain(e->chain);
        }
        e->chain = nullptr;
    }
    if (e->nextName == nullptr) {
        return;
    }
    if (e->nextVector != nullptr) {
        for (int i = 0; i < e->nextVectorCount; i++) {
            Tcl_DecrRefCount(e->nextVector[i]);
        }
        sefraFree(e->nextVector);
        e->nextVector = nullptr;
    }
    Tcl_DecrRefCount(e->nextName);
    e->nextName = nullptr;
}

// Pops e, the top entry, completing a deferred command deletion.
static void popEntry(Tcl_Interp *, SefraRuntimeState *rst, SefraCallStackEntry *e) {
    if (e->destroyedCmd == nullptr) {
        rst->callStackTop = e->below;
        rst->callDepth--;
        return;
    }
    tcla::cmdRelease(e->destroyedCmd);
    e->destroyedCmd = nullptr;
    SefraObject *obj = e->self;
    if (otherActivation(rst, e, obj)) {
        rst->callStackTop = e->below;
        rst->callDepth--;
        return;
    }
    // The last activation of a destroyed object is over: delete it now.
    // The entry is popped first, so that the delete procedure runs with the
    // stack as the caller sees it.
    rst->callStackTop = e->below;
    rst->callDepth--;
    Tcl_Command id = obj->id;
    obj->id = nullptr;
    if (obj->teardown != nullptr && id != nullptr) {
        Tcl_DeleteCommandFromToken(obj->teardown, id);
    }
}

void callStackPop(Tcl_Interp *interp, SefraRuntimeState *rst) {
    callStackSync(rst);
    if (rst->callStackTop == rst->callStack) {
        return;  // nothing to pop (the stacks were emptied at shutdown)
    }
    callStackPopSynced(interp, rst);
}

void callStackPopSynced(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *e = rst->callStackTop;
    Tcl_Command held = e->heldCmd;
    e->heldCmd = nullptr;
    popEntry(interp, rst, e);
    if (held != nullptr) {
        tcla::cmdRelease(held);
    }
}

void callStackDestroyObject(Tcl_Interp *interp, SefraObject *obj) {
    SefraRuntimeState *rst = runtimeState(interp);
    bool marked = false;
    callStackForAll(rst, [&](SefraCallStackEntry *e) {
        if (e->self != obj) {
            return;
        }
        e->callType |= SEFRA_CSC_CALL_IS_DESTROY;
        if (e->destroyedCmd == nullptr && obj->id != nullptr) {
            e->destroyedCmd = obj->id;
            tcla::cmdHold(obj->id);
        }
        marked = true;
    });
    if (marked) {
        if (obj->teardown != nullptr && obj->nsPtr != nullptr) {
            sefraHooks.destroyChildObjects(interp, obj->nsPtr);
        }
        return;
    }
    Tcl_Command id = obj->id;
    obj->id = nullptr;
    if (obj->teardown != nullptr && id != nullptr) {
        Tcl_DeleteCommandFromToken(interp, id);
    }
}

SefraCallStackEntry *callStackVarFrameEntry(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *top = rst->callStackTop;
    Tcl_CallFrame *varFrame = tcla::currentVarFrame(interp);
    if (varFrame == tcla::currentFrame(interp) || top->currentFramePtr == nullptr ||
        top->currentFramePtr == varFrame) {
        return top;
    }
    for (SefraCallStackEntry *e = top->below; e != rst->callStack; e = e->below) {
        if (e->currentFramePtr == varFrame) {
            return e;
        }
    }
    return callStackFirst(rst);
}

bool callStackInInterceptedCall(SefraRuntimeState *rst, SefraObject *obj) {
    for (SefraCallStackEntry *e = rst->callStackTop; e != rst->callStack; e = e->below) {
        if (e->self == obj) {
            return e->filterFrame != nullptr || e->mixinFrame != nullptr;
        }
    }
    return false;
}

void callStackRecordFrame(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *top = rst->callStackTop;
    if (top != rst->callStack && top->currentFramePtr == nullptr) {
        top->currentFramePtr = tcla::currentVarFrame(interp);
    }
}

void callStackForgetEndedFrame(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *top = rst->callStackTop;
    if (top == rst->callStack || top->currentFramePtr == nullptr) {
        return;
    }
    // A procedure's own frame is always popped before its call ends, so
    // only the frame another method recorded (a forwarder's caller) is
    // looked for among the active ones: deep recursion stays linear.
    if ((top->cmdPtr != nullptr && tcla::cmdObjProc(top->cmdPtr) == rst->objInterpProc) ||
        !tcla::frameIsActive(interp, top->currentFramePtr)) {
        top->currentFramePtr = nullptr;
    }
}

void callStackEndSuspended(Tcl_Interp *interp, SefraRuntimeState *rst) {
    // Deleting a coroutine unwinds it, which pops its entries and may end
    // further coroutines: look again after each one.
    for (;;) {
        callStackSync(rst);
        rst->activeStack->top = rst->callStackTop;
        rst->activeStack->depth = rst->callDepth;
        Tcl_Command coroutine = nullptr;
        callStackForSuspended(rst, [&coroutine](SefraCallStack *stack) {
            return stack->depth == 0 ||
                   (coroutine = tcla::suspendedCoroutine(stack->env)) == nullptr;
        });
        if (coroutine == nullptr) {
            return;
        }
        Tcl_DeleteCommandFromToken(interp, coroutine);
    }
}

// Shutdown: ends suspended coroutines, pops the active stack with the full
// pop logic, then drops the entries of stacks that cannot be resumed and
// deletes the objects destroyed under them.
void callStackEmpty(Tcl_Interp *interp, SefraRuntimeState *rst) {
    callStackEndSuspended(interp, rst);
    sefraHooks.clearCallChains(rst);
    while (rst->callStackTop != rst->callStack) {
        dropNextHold(rst->callStackTop);
        callStackPop(interp, rst);
    }
    // What is left belongs to environments that cannot be resumed: their
    // entries are dropped, and the objects destroyed under them deleted.
    std::vector<SefraObject *> destroyed;
    callStackForSuspended(rst, [&destroyed](SefraCallStack *stack) {
        for (SefraCallStackEntry *e = stack->top; e != stack->bottom; e = e->below) {
            dropNextHold(e);
            if (e->heldCmd != nullptr) {
                tcla::cmdRelease(e->heldCmd);
                e->heldCmd = nullptr;
            }
            if (e->destroyedCmd != nullptr) {
                tcla::cmdRelease(e->destroyedCmd);
                e->destroyedCmd = nullptr;
                e->self->refCount++;
                destroyed.push_back(e->self);
            }
        }
        stack->top = stack->bottom;
        stack->depth = 0;
        return true;
    });
    for (SefraObject *obj : destroyed) {
        Tcl_Command id = obj->id;
        obj->id = nullptr;
        if (obj->teardown != nullptr && id != nullptr) {
            Tcl_DeleteCommandFromToken(interp, id);
        }
        releaseObjectRecord(obj);
    }
}
