// callstack.cpp --
//
// Push and pop never allocate; the scans below run only when an object
// is destroyed during its own method or code asks which method it is in.

#include "callstack.h"

#include "checks.h"
#include "destroy.h"
#include "tclAdapter.h"

bool callStackPush(Tcl_Interp *interp, SefraRuntimeState *rst, SefraObject *self, SefraClass *cl,
                   Tcl_Command cmd, uint16_t frameType) {
    if (rst->callStackTop >= &rst->callStack[kCallStackSize - 1]) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(kTooManyNestedCalls, -1));
        return false;
    }
    SefraCallStackEntry *e = ++rst->callStackTop;
    SEFRA_ASSERT(e > rst->callStack && e < rst->callStack + kCallStackSize);
    SEFRA_ASSERT(self->refCount > 0);
    e->self = self;
    e->cl = cl;
    e->cmdPtr = cmd;
    e->destroyedCmd = nullptr;
    e->currentFramePtr = nullptr;
    e->frameType = frameType;
    e->callType = 0;
    e->filterStackEntry = frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER ? self->filterStack : nullptr;
    e->heldCmd = nullptr;
    return true;
}

// Pops e, the top entry, completing a deferred command deletion.
static void popEntry(Tcl_Interp *, SefraRuntimeState *rst, SefraCallStackEntry *e) {
    if (e->destroyedCmd == nullptr) {
        rst->callStackTop--;
        return;
    }
    tcla::cmdRelease(e->destroyedCmd);
    e->destroyedCmd = nullptr;
    SefraObject *obj = e->self;
    for (SefraCallStackEntry *below = e - 1; below > rst->callStack; below--) {
        if (below->self == obj) {
            rst->callStackTop--;
            return;
        }
    }
    // The last activation of a destroyed object is over: delete it now.
    // The entry is popped first, so that the delete procedure runs with the
    // stack as the caller sees it.
    rst->callStackTop--;
    Tcl_Command id = obj->id;
    obj->id = nullptr;
    if (obj->teardown != nullptr && id != nullptr) {
        Tcl_DeleteCommandFromToken(obj->teardown, id);
    }
}

void callStackPop(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *e = rst->callStackTop;
    SEFRA_ASSERT(e > rst->callStack && e < rst->callStack + kCallStackSize);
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
    for (SefraCallStackEntry *e = rst->callStack + 1; e <= rst->callStackTop; e++) {
        if (e->self != obj) {
            continue;
        }
        e->callType |= SEFRA_CSC_CALL_IS_DESTROY;
        if (e->destroyedCmd == nullptr && obj->id != nullptr) {
            e->destroyedCmd = obj->id;
            tcla::cmdHold(obj->id);
        }
        marked = true;
    }
    if (marked) {
        if (obj->teardown != nullptr && obj->nsPtr != nullptr) {
            destroyChildObjects(interp, obj->nsPtr);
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
    for (SefraCallStackEntry *e = top - 1; e > rst->callStack; e--) {
        if (e->currentFramePtr == varFrame) {
            return e;
        }
    }
    return rst->callStack + 1;
}

void callStackRecordFrame(Tcl_Interp *interp, SefraRuntimeState *rst) {
    SefraCallStackEntry *top = rst->callStackTop;
    if (top > rst->callStack && top->currentFramePtr == nullptr) {
        top->currentFramePtr = tcla::currentVarFrame(interp);
    }
}

void callStackEmpty(Tcl_Interp *interp, SefraRuntimeState *rst) {
    while (rst->callStackTop > rst->callStack) {
        callStackPop(interp, rst);
    }
}
