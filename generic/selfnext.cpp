// selfnext.cpp --
//
// self, next and my read the call stack and keep nothing of their own.
// next and my run on Tcl's non-recursive engine, so a chain of methods
// combined through next does not grow the C stack.

#include "selfnext.h"

#include <atomic>
#include <cstring>

#include "autoname.h"
#include "callchain.h"
#include "callstack.h"
#include "checks.h"
#include "dispatch.h"
#include "hierarchy.h"
#include "hooks.h"
#include "callchain.h"
#include "memory.h"
#include "methodnames.h"
#include "objects.h"
#include "records.h"
#include "registrations.h"
#include "tclAdapter.h"

namespace {

inline bool passedOver(const SefraCallStackEntry *e) {
    return (e->callType & SEFRA_CSC_CALL_IS_NEXT) || (e->frameType & SEFRA_CSC_TYPE_INACTIVE);
}

// The activation that called the running method, past next calls and
// inactive interceptors; NULL when there is none.
SefraCallStackEntry *callingEntry(SefraRuntimeState *rst) {
    SefraCallStackEntry *bottom = rst->callStack;
    SefraCallStackEntry *top = rst->callStackTop;
    int topLevel = top->currentFramePtr != nullptr ? tcla::frameLevel(top->currentFramePtr) : 0;
    SefraCallStackEntry *e = top;
    while (e != bottom && passedOver(e)) {
        e = e->below;
    }
    if (e == bottom) {
        return nullptr;
    }
    for (e = e->below; e != bottom; e = e->below) {
        if (passedOver(e)) {
            continue;
        }
        if ((top->callType & SEFRA_CSC_CALL_IS_GUARD) ||
            (e->currentFramePtr != nullptr && tcla::frameLevel(e->currentFramePtr) < topLevel)) {
            return e;
        }
    }
    return nullptr;
}

Tcl_Obj *levelObj(Tcl_CallFrame *frame) {
    char buffer[kDecimalBufferSize + 1] = "#";
    int length;
    formatDecimal(buffer + 1, tcla::frameLevel(frame), &length);
    return Tcl_NewStringObj(buffer, length + 1);
}

const char *commandName(Tcl_Interp *interp, Tcl_Command cmd) {
    return cmd != nullptr ? Tcl_GetCommandName(interp, cmd) : nullptr;
}

// The class whose method a filter (or mixin) intercepts, or NULL.
SefraClass *calledClass(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *current) {
    SefraCallStackEntry *top = rst->callStackTop;
    SefraObject *obj = current->self;
    const char *name = nullptr;
    if (top->frameType == SEFRA_CSC_TYPE_PLAIN) {
        return current->cl;
    }
    if (top->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
        if (top->filterStackEntry != nullptr) {
            name = Tcl_GetString(top->filterStackEntry->calledProc);
        }
    } else if (top->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN && top->mixinFrame != nullptr) {
        name = commandName(interp, current->cmdPtr);
    }
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    if (obj->nsPtr != nullptr && tcla::nsFindCommand(obj->nsPtr, name) != nullptr) {
        return nullptr;
    }
    for (SefraClassList *l = obj->cl ? computeOrder(obj->cl) : nullptr; l; l = l->next) {
        if (l->cl->nsPtr != nullptr && tcla::nsFindCommand(l->cl->nsPtr, name) != nullptr) {
            return l->cl;
        }
    }
    return nullptr;
}

SefraCallStackEntry *topmostFilterEntry(SefraRuntimeState *rst) {
    for (SefraCallStackEntry *e = rst->callStackTop; e != rst->callStack; e = e->below) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            return e;
        }
    }
    return nullptr;
}

bool listHoldsCommand(const SefraCommandList *list, Tcl_Command cmd) {
    for (; list != nullptr; list = list->next) {
        if (list->cmdPtr == cmd) {
            return true;
        }
    }
    return false;
}

// Where the running filter is registered, or the empty list.
Tcl_Obj *filterRegistration(SefraRuntimeState *rst, Tcl_Interp *interp,
                            SefraCallStackEntry *current) {
    SefraObject *obj = current->self;
    Tcl_Command cmd = current->cmdPtr;
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    const char *name = commandName(interp, cmd);
    if (cmd == nullptr || name == nullptr) {
        return result;
    }
    Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
    if (obj->opt != nullptr && listHoldsCommand(obj->opt->filters, cmd)) {
        Tcl_Obj *words[3] = {obj->cmdName, globalName(rst, kGnFilter), nameObj};
        Tcl_SetListObj(result, 3, words);
        return result;
    }
    for (SefraClassList *l = obj->cl ? computeOrder(obj->cl) : nullptr; l; l = l->next) {
        if (l->cl->opt != nullptr && listHoldsCommand(l->cl->opt->instfilters, cmd)) {
            Tcl_Obj *words[3] = {l->cl->object.cmdName, globalName(rst, kGnInstfilter), nameObj};
            Tcl_SetListObj(result, 3, words);
            return result;
        }
    }
    Tcl_IncrRefCount(nameObj);
    Tcl_DecrRefCount(nameObj);
    return result;
}

#ifdef SEFRA_CHECKS
// The chain answers as the search does (the search only moves the
// frames' cached positions, which the chain has set the same way).
void verifyChainSearch(Tcl_Interp *interp, SefraObject *obj, SefraCallStackEntry *e,
                       SefraClass *cl, Tcl_Obj *name, const NextFound &found) {
    if (found.filterEntry) {
        return;
    }
    NextFound check;
    check.cl = cl;
    check.nameObj = name;
    check.methodName = Tcl_GetString(name);
    Tcl_Command filterCmd = e->filterFrame != nullptr ? e->filterFrame->currentCmd : nullptr;
    nextSearch(interp, obj, e, &check);
    if (e->filterFrame != nullptr) {
        e->filterFrame->currentCmd = filterCmd;
    }
    SEFRA_ASSERT(check.cmd == found.cmd);
    SEFRA_ASSERT(check.cmd == nullptr || check.cl == found.cl);
    SEFRA_ASSERT(check.mixinEntry == found.mixinEntry);
    SEFRA_ASSERT(!check.mixinEntry || check.mixinCurrent == found.mixinCurrent);
    SEFRA_ASSERT(check.endOfFilterChain == found.endOfFilterChain);
}
// The step is what the search finds from e.
void verifyChainStep(Tcl_Interp *interp, SefraCallStackEntry *e, const SefraCallChainStep *step) {
    NextFound check;
    check.cl = e->cl;
    check.nameObj = e->nameObj;
    check.methodName = Tcl_GetString(e->nameObj);
    nextSearch(interp, e->self, e, &check);
    SEFRA_ASSERT(check.cmd == step->cmd && check.cl == step->cl);
    SEFRA_ASSERT(check.mixinEntry == (step->mixinToken != nullptr));
    SEFRA_ASSERT(!check.mixinEntry || check.mixinCurrent == step->mixinToken);
}
// The filter node f is what the search finds from e.
void verifyFilterFound(Tcl_Interp *interp, SefraObject *obj, SefraCallStackEntry *e,
                       const SefraCommandList *f) {
    NextFound check;
    check.cl = e->cl;
    check.nameObj = e->nameObj;
    check.methodName = Tcl_GetString(e->nameObj);
    Tcl_Command filterCmd = e->filterFrame->currentCmd;
    nextSearch(interp, obj, e, &check);
    e->filterFrame->currentCmd = filterCmd;
    SEFRA_ASSERT(check.filterEntry && check.cmd == f->cmdPtr);
    SEFRA_ASSERT(check.cl == ownerClass(f->clorobj) && check.nameObj == f->nameObj);
    SEFRA_ASSERT(e->filterFrame->at == f);
}
#else
inline void verifyFilterFound(Tcl_Interp *, SefraObject *, SefraCallStackEntry *,
                              const SefraCommandList *) {}
inline void verifyChainStep(Tcl_Interp *, SefraCallStackEntry *, const SefraCallChainStep *) {}
inline void verifyChainSearch(Tcl_Interp *, SefraObject *, SefraCallStackEntry *, SefraClass *,
                              Tcl_Obj *, const NextFound &) {}
#endif

// The next search along the cached call chain of obj and the method name,
// where the chain can answer for e as the search would: false leaves it
// to the search. *step gets the found method's step in *chain.
bool chainSearch(SefraRuntimeState *rst, Tcl_Interp *interp, SefraObject *obj,
                 SefraCallStackEntry *e, NextFound *found, SefraCallChain **chainOut,
                 int *stepOut) {
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if ((obj->flags & kBothValid) != kBothValid) {
        return false;  // the search brings them up to date
    }
    SefraFilterStackFrame *filterFrame = e->filterFrame;
    bool filterEnd = false;
    if (filterFrame != nullptr) {
        if (filterFrame->currentCmd != nullptr) {
            if (nextFilterFound(interp, obj, filterFrame, found)) {
                return true;
            }
        }
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            // The last filter: the intercepted method from the start.
            Tcl_Obj *called = filterFrame->calledProc;
            found->nameObj = called;
            found->methodName = called->bytes != nullptr ? called->bytes : Tcl_GetString(called);
            found->cl = nullptr;
            found->endOfFilterChain = true;
            filterEnd = true;
        }
    }
    SefraCallChain *chain;
    int step;
    const SefraCallChainStep *next;
    if (filterEnd) {
        chain = callChainFor(rst, obj, found->nameObj, found->methodName);
        if (chain == nullptr) {
            return false;
        }
        // From the start: the dispatch's mixin frame has no current class.
        SefraMixinStackFrame *mixinFrame = e->mixinFrame;
        if (mixinFrame != nullptr ? mixinFrame->currentCmd != nullptr : chain->mixinCount > 0) {
            return false;
        }
        step = 0;
        if (chain->count == 0) {
            found->cmd = nullptr;
            *chainOut = chain;
            *stepOut = step;
            return true;
        }
        next = &chain->steps[0];
        if (!callChainStepLive(next)) {
            return false;
        }
        if (next->mixinToken != nullptr) {
            mixinFrame->at = next->mixinNode;
            mixinFrame->atEpoch = obj->orderEpoch;
        }
    } else if ((next = callChainNextStep(rst, e, &chain, &step)) == nullptr) {
        return false;
    } else if (next->mixinToken != nullptr) {
        e->mixinFrame->at = next->mixinNode;
        e->mixinFrame->atEpoch = obj->orderEpoch;
    }
    if (next->mixinToken != nullptr) {
        found->mixinEntry = true;
        found->mixinCurrent = next->mixinToken;
    }
    found->cmd = next->cmd;
    found->cl = next->cl;
    *chainOut = chain;
    *stepOut = step;
    return true;
}

// The next invocation on the non-recursive engine. name is the running
// method's name; the caller keeps it for the call (it is held here too
// while the next method runs).
int nextInvokeNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraObject *obj, SefraClass *cl,
                 Tcl_Obj *name, int objc, Tcl_Obj *const objv[], bool useCallStackArgs,
                 bool useChain = false) {
    SefraCallStackEntry *e = rst->callStackTop;
    Tcl_Obj **vector = nullptr;
    Tcl_CallFrame *frame = e->currentFramePtr;
    // A frame without words (an object scope that a forwarder or alias
    // pushed) has no arguments to pass on: the call's own words go.
    if (useCallStackArgs && frame != nullptr && tcla::frameObjc(frame) > 0) {
        if (objc < 2) {
            // A bare next passes the running method's own arguments.
            objc = tcla::frameObjc(frame);
            objv = tcla::frameObjv(frame);
        } else {
            // The next method receives its own name as its first word.
            vector = sefraNewArray<Tcl_Obj *>(static_cast<size_t>(objc));
            vector[0] = tcla::frameObjv(frame)[0];
            for (int i = 1; i < objc; i++) {
                vector[i] = objv[i];
            }
            for (int i = 0; i < objc; i++) {
                Tcl_IncrRefCount(vector[i]);
            }
            objv = vector;
        }
    }
    NextFound found;
    found.cl = cl;
    found.nameObj = name;
    found.methodName = name->bytes != nullptr ? name->bytes : Tcl_GetString(name);
    SefraCallChain *chain = nullptr;
    int step = 0;
    if (!useChain || !chainSearch(rst, interp, obj, e, &found, &chain, &step)) {
        chain = nullptr;
        nextSearch(interp, obj, e, &found);
    } else {
        verifyChainSearch(interp, obj, e, cl, name, found);
    }
    // A procedure sets its own result; anything else starts from none.
    if (found.cmd == nullptr || tcla::cmdObjProc(found.cmd) != rst->objInterpProc) {
        Tcl_ResetResult(interp);
    }
    if (found.cmd == nullptr) {
        if (found.endOfFilterChain && e->filterFrame != nullptr) {
            e->filterFrame->unknownPending = 1;
        }
        if (vector != nullptr) {
            for (int i = 0; i < objc; i++) {
                Tcl_DecrRefCount(vector[i]);
            }
            sefraFree(vector);
        }
        return TCL_OK;
    }
    // A filter's name (its order may be rebuilt during the call) or the
    // intercepted method's, which lives as long as the dispatch: held for
    // the call like the running method's.
    Tcl_Obj *held = found.nameObj;
    Tcl_IncrRefCount(held);
    uint16_t frameType = SEFRA_CSC_TYPE_PLAIN;
    if (e->mixinFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_MIXIN;
        }
        if (found.mixinEntry) {
            e->mixinFrame->currentCmd = found.mixinCurrent;
            frameType = SEFRA_CSC_TYPE_ACTIVE_MIXIN;
        }
    }
    if (e->filterFrame != nullptr) {
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            e->frameType = SEFRA_CSC_TYPE_INACTIVE_FILTER;
        }
        if (found.filterEntry) {
            e->filterFrame->currentCmd = found.cmd;
            frameType = SEFRA_CSC_TYPE_ACTIVE_FILTER;
        }
        e->filterFrame->unknownPending = 0;
    }
    int passed = objc;
    if (objc > 1) {
        const char *second = Tcl_GetString(objv[1]);
        if (second[0] == '-' && std::strcmp(second, "--noArgs") == 0) {
            passed = 1;
        }
    }
    e->callType |= SEFRA_CSC_CALL_IS_NEXT;
    // The called method's entry keeps what this call holds; its end
    // restores e (finishNextCall).
    if (chain != nullptr) {
        callChainHold(chain);
    }
    NextCallHold hold{e, vector, objc, held, chain, step};
    return startMethodNR(rst, interp, passed, objv, obj, found.cmd, found.cl, frameType, hold,
                         e->filterFrame, e->mixinFrame);
}

struct SyncNext {
    SefraObject *obj;
    SefraClass *cl;
    Tcl_Obj *name;
    bool useCallStackArgs;
};

int syncNext(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SyncNext *call = static_cast<SyncNext *>(cd);
    return nextInvokeNR(runtimeState(interp), interp, call->obj, call->cl, call->name, objc, objv,
                        call->useCallStackArgs);
}

int releaseName(ClientData data[], Tcl_Interp *, int result) {
    Tcl_DecrRefCount(static_cast<Tcl_Obj *>(data[0]));
    return result;
}

// A bare next in a filter (top): the next filter, or the intercepted
// method along its chain, started in short; false when that does not
// apply. The general path then searches again and finds the same.
__attribute__((noinline)) bool nextInFilterNR(SefraRuntimeState *rst, Tcl_Interp *interp,
                                              SefraCallStackEntry *top, int *result) {
    // The usual case: a following filter without guard (a guard is tested
    // on the general path), from the frame's cached node.
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    SefraObject *obj = top->self;
    SefraFilterStackFrame *frame = top->filterFrame;
    // The last filter (its cached node ends the order) goes on below.
    if (frame != nullptr && (obj->flags & kBothValid) == kBothValid &&
        !(frame->atEpoch == obj->orderEpoch && frame->at != nullptr &&
          frame->at->next == nullptr)) {
        SefraCommandList *f = nextFilterCached(rst, obj, frame);
        if (f != nullptr) {
            verifyFilterFound(interp, obj, top, f);
            return startNextFilterNR(rst, interp, top, f->cmdPtr, ownerClass(f->clorobj),
                                     f->nameObj, result);
        }
    }
    NextFound found;
    found.cl = top->cl;
    found.nameObj = top->nameObj;
    found.methodName =
        top->nameObj->bytes != nullptr ? top->nameObj->bytes : Tcl_GetString(top->nameObj);
    SefraCallChain *chain = nullptr;
    int step = 0;
    if (!chainSearch(rst, interp, top->self, top, &found, &chain, &step) || found.cmd == nullptr) {
        return false;
    }
    verifyChainSearch(interp, top->self, top, top->cl, top->nameObj, found);
    return found.filterEntry ? startNextFilterNR(rst, interp, top, found.cmd, found.cl,
                                                 found.nameObj, result)
                             : startNextStepInFilterNR(rst, interp, top, chain, step,
                                                       found.nameObj, result);
}

// The next command: a bare next takes the cached chain's step or the
// next filter straight; any other next searches the orders (nextSearch).
int nextCommandNR(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    shortenContextImports(rst, kContextNext);
    SefraCallStackEntry *top = rst->callStackTop;
    if (top->self == nullptr) {
        return SefraErrMsg(interp, "next: can't find self", TCL_STATIC);
    }
    // The method's current name: the one it runs under unless its command
    // was renamed (or deleted) since.
    if (top->nameObj != nullptr && top->cmdPtr != nullptr && tcla::cmdEpoch(top->cmdPtr) == 0) {
        // A bare next outside filters: the step after the method along the
        // cached chain, started in short where it can be.
        if (objc == 1 && top->filterFrame == nullptr && top->currentFramePtr != nullptr) {
            SefraCallChain *chain;
            int step;
            const SefraCallChainStep *next = callChainNextStep(rst, top, &chain, &step);
            if (next != nullptr) {
                verifyChainStep(interp, top, next);
                int result;
                if (startNextStepNR(rst, interp, top, chain, step, top->nameObj, &result)) {
                    return result;
                }
            }
        } else if (objc == 1 && top->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER &&
                   top->currentFramePtr != nullptr) {
            int result;
            if (nextInFilterNR(rst, interp, top, &result)) {
                return result;
            }
        }
        return nextInvokeNR(rst, interp, top->self, top->cl, top->nameObj, objc, objv, true,
                            true);
    }
    const char *name = commandName(interp, top->cmdPtr);
    if (name == nullptr) {
        return SefraErrMsg(interp, "next: no executing proc", TCL_STATIC);
    }
    // Held by the call (nextDone gives it back), or freed at once if next
    // finds nothing.
    Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(nameObj);
    Tcl_NRAddCallback(interp, releaseName, nameObj, nullptr, nullptr, nullptr);
    return nextInvokeNR(rst, interp, top->self, top->cl, nameObj, objc, objv, true);
}

}  // namespace

int nextInvoke(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, const char *methodName,
               int objc, Tcl_Obj *const objv[], bool useCallStackArgs) {
    CNestingScope nesting(interp);
    if (!nesting.ok()) {
        return TCL_ERROR;
    }
    ObjHold name(Tcl_NewStringObj(methodName, -1));
    SyncNext call{obj, cl, name.get(), useCallStackArgs};
    return Tcl_NRCallObjProc(interp, syncNext, &call, objc, objv);
}

int nextNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return nextCommandNR(interp, objc, objv);
}

extern "C" int SefraNextObjCmd(ClientData cd, Tcl_Interp *interp, int objc,
                               Tcl_Obj *const objv[]) {
    return Tcl_NRCallObjProc(interp, nextNRCmd, cd, objc, objv);
}

int nextMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    for (SefraCallStackEntry *e = rst->callStackTop; e != rst->callStack; e = e->below) {
        if (e->self != obj) {
            continue;
        }
        const char *name = commandName(interp, e->cmdPtr);
        if (objc < 2) {
            return TCL_OK;  // no method word: nothing to call
        }
        return nextInvoke(interp, obj, e->cl, name != nullptr ? name : "", objc - 1, objv + 1,
                          false);
    }
    return SefraVarErrMsg(interp, "__next: can't find object", Tcl_GetString(obj->cmdName),
                          nullptr);
}

namespace {

struct ContextProcs {
    Tcl_ObjCmdProc *objProc;
    Tcl_ObjCmdProc *nreProc;
};
const ContextProcs contextProcs[3] = {
    {myCmd, myNRCmd}, {SefraNextObjCmd, nextNRCmd}, {selfCmd, nullptr}};

void callDirectly(Tcl_Command import, void *data) {
    const ContextProcs *procs = static_cast<const ContextProcs *>(data);
    tcla::importCallsDirectly(import, procs->objProc, procs->nreProc, nullptr);
}

}  // namespace

void rememberContextCommands(Tcl_Interp *interp, SefraRuntimeState *rst) {
    static const char *const names[3] = {"::sefra::my", "::sefra::next", "::sefra::self"};
    for (int i = 0; i < 3; i++) {
        Tcl_Command cmd = Tcl_FindCommand(interp, names[i], nullptr, TCL_GLOBAL_ONLY);
        if (cmd != nullptr) {
            tcla::cmdHold(cmd);
        }
        rst->contextCmds[i] = cmd;
        rst->contextImportsSeen[i] = nullptr;
    }
}

void forgetContextCommands(SefraRuntimeState *rst) {
    for (Tcl_Command &cmd : rst->contextCmds) {
        if (cmd != nullptr) {
            tcla::cmdRelease(cmd);
            cmd = nullptr;
        }
    }
}

void shortenContextImports(SefraRuntimeState *rst, int which) {
    Tcl_Command cmd = rst->contextCmds[which];
    if (cmd == nullptr || tcla::cmdIsDeleted(cmd)) {
        return;
    }
    const void *head = tcla::importListHead(cmd);
    if (head == rst->contextImportsSeen[which]) {
        return;
    }
    rst->contextImportsSeen[which] = head;
    tcla::forEachImport(cmd, callDirectly, const_cast<ContextProcs *>(&contextProcs[which]));
}

int myNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::my method ?args?");
    }
    SefraRuntimeState *rst = runtimeState(interp);
    shortenContextImports(rst, kContextMy);
    SefraObject *obj = callStackVarFrameEntry(interp, rst)->self;
    if (obj == nullptr) {
        return SefraErrMsg(
            interp, "Cannot resolve 'self', probably called outside the context of an Sefra Object",
            TCL_STATIC);
    }
    return dispatchMethodNRIn(rst, obj, interp, objc, objv, 0);
}

int myCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return Tcl_NRCallObjProc(interp, myNRCmd, cd, objc, objv);
}

// The self command: the object of the calling method, or, with an
// option, what the call stack tells about the call (class, proc,
// callingobject, next, filterreg and the rest).
int selfCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc > 2) {
        return SefraErrMsg(interp, "wrong # of args for self", TCL_STATIC);
    }
    SefraRuntimeState *rst = runtimeState(interp);
    shortenContextImports(rst, kContextSelf);
    SefraCallStackEntry *current = callStackVarFrameEntry(interp, rst);
    SefraObject *obj = current->self;
    const char *option = objc == 2 ? Tcl_GetString(objv[1]) : nullptr;
    if (obj == nullptr) {
        if (option != nullptr && std::strcmp(option, "callinglevel") == 0) {
            Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
            return TCL_OK;
        }
        return SefraErrMsg(interp, "self: no current object", TCL_STATIC);
    }
    if (option == nullptr) {
        Tcl_SetObjResult(interp, obj->cmdName);
        return TCL_OK;
    }
    static const char *const options[] = {
        "proc",        "class",        "activelevel",   "args",      "calledproc",
        "calledclass", "callingproc",  "callingclass",  "callinglevel", "callingobject",
        "filterreg",   "isnextcall",   "next",          nullptr};
    enum {
        kProc, kClass, kActiveLevel, kArgs, kCalledProc, kCalledClass, kCallingProc,
        kCallingClass, kCallingLevel, kCallingObject, kFilterReg, kIsNextCall, kNext
    };
    // The index is remembered in the option's value (only exact names),
    // unless the value is of another type: a word such as "next" that is
    // also a command keeps its command type.
    static std::atomic<const Tcl_ObjType *> indexType{nullptr};
    const Tcl_ObjType *type = objv[1]->typePtr;
    int index = -1;
    if (type == nullptr || type == indexType.load(std::memory_order_relaxed)) {
        if (Tcl_GetIndexFromObjStruct(nullptr, objv[1], options, sizeof(char *), "option",
                                      TCL_EXACT, &index) != TCL_OK) {
            index = -1;
        } else if (type == nullptr) {
            indexType.store(objv[1]->typePtr, std::memory_order_relaxed);
        }
    } else {
        for (int i = 0; options[i] != nullptr; i++) {
            if (std::strcmp(option, options[i]) == 0) {
                index = i;
                break;
            }
        }
    }
    SefraCallStackEntry *top = rst->callStackTop;
    Tcl_Obj *empty = globalName(rst, kGnEmpty);
    switch (index) {
    case kProc: {  // self proc
        const char *name = commandName(interp, current->cmdPtr);
        if (name == nullptr) {
            return SefraErrMsg(interp, "Can't find proc", TCL_STATIC);
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(name, -1));
        return TCL_OK;
    }
    case kClass:  // self class
        Tcl_SetObjResult(interp, current->cl != nullptr ? current->cl->object.cmdName : empty);
        return TCL_OK;
    case kActiveLevel: {  // self activelevel
        SefraCallStackEntry *e = top == rst->callStack ? rst->callStack : top->below;
        while (e != rst->callStack && (e->frameType & SEFRA_CSC_TYPE_INACTIVE)) {
            e = e->below;
        }
        if (tcla::currentVarFrame(interp) == top->currentFramePtr && e != rst->callStack &&
            e->currentFramePtr != nullptr) {
            Tcl_SetObjResult(interp, levelObj(e->currentFramePtr));
        } else {
            Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
        }
        return TCL_OK;
    }
    case kArgs: {  // self args
        Tcl_CallFrame *frame = top->currentFramePtr;
        if (frame == nullptr || tcla::frameObjc(frame) < 1) {
            Tcl_SetObjResult(interp, Tcl_NewListObj(0, nullptr));
        } else {
            Tcl_SetObjResult(interp,
                             Tcl_NewListObj(tcla::frameObjc(frame) - 1, tcla::frameObjv(frame) + 1));
        }
        return TCL_OK;
    }
    case kCalledProc: {  // self calledproc
        SefraCallStackEntry *e = topmostFilterEntry(rst);
        if (e == nullptr || e->filterStackEntry == nullptr) {
            return SefraErrMsg(interp,
                               "self calledproc called from outside of a filter",
                               TCL_STATIC);
        }
        Tcl_SetObjResult(interp, e->filterStackEntry->calledProc);
        return TCL_OK;
    }
    case kCalledClass: {  // self calledclass
        SefraClass *cl = calledClass(rst, interp, current);
        Tcl_SetObjResult(interp, cl != nullptr ? cl->object.cmdName : empty);
        return TCL_OK;
    }
    case kCallingProc: {  // self callingproc
        SefraCallStackEntry *e = callingEntry(rst);
        const char *name = e != nullptr ? commandName(interp, e->cmdPtr) : nullptr;
        Tcl_SetObjResult(interp, name != nullptr ? Tcl_NewStringObj(name, -1) : empty);
        return TCL_OK;
    }
    case kCallingClass: {  // self callingclass
        SefraCallStackEntry *e = callingEntry(rst);
        Tcl_SetObjResult(interp, e != nullptr && e->cl != nullptr ? e->cl->object.cmdName : empty);
        return TCL_OK;
    }
    case kCallingLevel:  // self callinglevel
        Tcl_SetObjResult(interp, callingLevel(interp));
        return TCL_OK;
    case kCallingObject: {  // self callingobject
        SefraCallStackEntry *e = callingEntry(rst);
        Tcl_SetObjResult(interp, e != nullptr && e->self != nullptr ? e->self->cmdName : empty);
        return TCL_OK;
    }
    case kFilterReg:  // self filterreg
        if (topmostFilterEntry(rst) == nullptr) {
            return SefraErrMsg(interp,
                               "self filterreg called from outside of a filter",
                               TCL_STATIC);
        }
        Tcl_SetObjResult(interp, filterRegistration(rst, interp, current));
        return TCL_OK;
    case kIsNextCall: {  // self isnextcall
        SefraCallStackEntry *below = top == rst->callStack ? rst->callStack : top->below;
        Tcl_SetObjResult(interp, Tcl_NewBooleanObj(below != rst->callStack &&
                                                   (below->callType & SEFRA_CSC_CALL_IS_NEXT)));
        return TCL_OK;
    }
    case kNext: {  // self next
        const char *name = commandName(interp, current->cmdPtr);
        if (name == nullptr) {
            Tcl_SetObjResult(interp, empty);
            return TCL_OK;
        }
        // The search may touch the current frame's stacks; save and
        // restore them around it so that nothing changes.
        SefraFilterStackFrame *filterStack = top->filterFrame;
        SefraMixinStackFrame *mixinStack = top->mixinFrame;
        Tcl_Command filterCmd = filterStack != nullptr ? filterStack->currentCmd : nullptr;
        Tcl_Command mixinCmd = mixinStack != nullptr ? mixinStack->currentCmd : nullptr;
        NextFound found;
        found.cl = top->cl;
        Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
        Tcl_IncrRefCount(nameObj);
        found.methodName = Tcl_GetString(nameObj);
        nextSearch(interp, top->self, top, &found);
        if (filterStack != nullptr) {
            filterStack->currentCmd = filterCmd;
        }
        if (mixinStack != nullptr) {
            mixinStack->currentCmd = mixinCmd;
        }
        Tcl_ResetResult(interp);
        if (found.cmd != nullptr) {
            const char *foundName = Tcl_GetCommandName(interp, found.cmd);
            Tcl_SetObjResult(interp, procQualifier(interp, foundName, top->self, found.cl, found.cmd));
        } else {
            Tcl_SetObjResult(interp, empty);
        }
        Tcl_DecrRefCount(nameObj);
        return TCL_OK;
    }
    default:
        return SefraVarErrMsg(interp, "unknown option '", option, "' for self", nullptr);
    }
}

Tcl_Obj *procQualifier(Tcl_Interp *interp, const char *name, SefraObject *obj, SefraClass *cl,
                       Tcl_Command cmd) {
    SefraRuntimeState *rst = runtimeState(interp);
    bool withClass = cl != nullptr;
    GlobalName kind;
    if (tcla::cmdIsProc(cmd)) {
        kind = withClass ? kGnInstproc : kGnProc;
    } else if (tcla::cmdObjProc(cmd) == sefraHooks.parameterCmdProc) {
        kind = withClass ? kGnInstparametercmd : kGnParametercmd;
    } else if (tcla::cmdObjProc(cmd) == sefraHooks.forwardMethodProc) {
        kind = withClass ? kGnInstforward : kGnForward;
    } else {
        kind = withClass ? kGnInstcmd : kGnCmd;
    }
    Tcl_Obj *words[3] = {withClass ? cl->object.cmdName : obj->cmdName, globalName(rst, kind),
                         Tcl_NewStringObj(name, -1)};
    return Tcl_NewListObj(3, words);
}

Tcl_Obj *callingLevel(Tcl_Interp *interp) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *top = rst->callStackTop;
    if (callStackVarFrameEntry(interp, rst)->self != nullptr) {
        SefraCallStackEntry *e = callingEntry(rst);
        if (tcla::currentVarFrame(interp) == top->currentFramePtr && e != nullptr && e < top &&
            e->currentFramePtr != nullptr) {
            return levelObj(e->currentFramePtr);
        }
    }
    return Tcl_NewIntObj(1);
}

SefraCallStackEntry *callingMethodEntry(SefraRuntimeState *rst) { return callingEntry(rst); }
