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

#include "alias.h"
#include "assertions.h"
#include "callstack.h"
#include "checks.h"
#include "forward.h"
#include "hierarchy.h"
#include "interceptors.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "selfnext.h"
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
};

// The object's own methods, then those of its classes in precedence order.
inline bool findMethod(SefraObject *obj, const char *methodName, MethodTarget *target) {
    unsigned hash = tcla::nameHash(methodName);
    if (obj->nsPtr != nullptr &&
        (target->cmd = tcla::nsFindCommandHashed(obj->nsPtr, methodName, hash)) != nullptr) {
        return true;
    }
    if (obj->cl == nullptr) {
        return false;
    }
    for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
        if (l->cl->nsPtr != nullptr &&
            (target->cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, methodName, hash)) != nullptr) {
            target->cl = l->cl;
            return true;
        }
    }
    return false;
}

// Pops a method's entry and releases what its call held, and reports an
// object destroyed during the call to the dispatcher. data: the held
// object (a record keeps its name until it is freed), unused, the held
// class or NULL, the method name.
int finishCall(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    SefraClass *cl = static_cast<SefraClass *>(data[2]);
    const char *methodName = static_cast<const char *>(data[3]);
    SefraRuntimeState *rst = runtimeState(interp);
    int destroyed = (rst->callStackTop->callType & SEFRA_CSC_CALL_IS_DESTROY) != 0;
    callStackPop(interp, rst);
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
    if (wantsChecks(obj)) {
        SefraRuntimeState *rst = runtimeState(interp);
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

int startProcBody(ClientData procPtr, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return startProcBodyIn(runtimeState(interp), procPtr, interp, objc, objv);
}

constexpr int kRunFilter = -1;

// A filter whose guard fails passes the call on as its next would; a
// guard error fails the call. kRunFilter when the filter is to run.
int runFilterGuard(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   SefraObject *obj, const MethodTarget &target, const char *methodName) {
    SefraCommandList *entry = obj->filterOrder;
    while (entry != nullptr && entry->cmdPtr != target.cmd) {
        entry = entry->next;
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
    return nextInvoke(interp, obj, target.cl, methodName, objc, objv, false);
}

// Starts the found method; objv[0] is the method name.
int startMethod(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                SefraObject *obj, const MethodTarget &target, const char *methodName) {
    Tcl_Command cmd = target.cmd;
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    if (cmdCd == nullptr) {
        // Registered without client data: runs now, in the caller's
        // call-stack context, with the object as client data.
        rst->callIsDestroy = 0;
        if (obj->teardown == nullptr) {
            return TCL_OK;
        }
        RecordHold hold(obj);
        // The method may destroy the class it was found in; the error
        // trace still names it.
        if (target.cl != nullptr) {
            target.cl->object.refCount++;
        }
        int result;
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
        return result;
    }
    bool isProc = proc == rst->objInterpProc;
    if (!callStackPush(interp, rst, obj, target.cl, cmd, target.frameType)) {
        return SefraErrInProc(interp, obj->cmdName, classNameOf(target.cl), methodName);
    }
    rst->callIsDestroy = 0;
    obj->refCount++;
    if (target.cl != nullptr) {
        target.cl->object.refCount++;
    }
    // The method may delete its own command while it runs (rename,
    // namespace delete); the record is held until the call is over, as Tcl
    // holds the commands it runs.
    tcla::cmdHold(cmd);
    rst->callStackTop->heldCmd = cmd;
    // A guarded filter runs only when its guard holds; then come the
    // checks. Either may end the call before the method runs.
    if (isProc && target.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER && obj->teardown != nullptr) {
        int guarded = runFilterGuard(rst, interp, objc, objv, obj, target, methodName);
        if (guarded == kRunFilter && tcla::cmdIsDeleted(cmd)) {
            // The guard redefined or deleted its filter: the procedure
            // looked up above is gone with the command.
            guarded = SefraVarErrMsg(interp, "filter '", methodName, "' was deleted by its guard",
                                     nullptr);
        }
        if (guarded != kRunFilter) {
            ClientData data[4] = {obj, nullptr, target.cl, const_cast<char *>(methodName)};
            return finishCall(data, interp, guarded);
        }
    }
    if (wantsChecks(obj) && obj->teardown != nullptr) {
        int result = checkBeforeCall(interp, obj, target.cl, cmd, methodName, isProc);
        if (result != TCL_OK) {
            ClientData data[4] = {obj, nullptr, target.cl, const_cast<char *>(methodName)};
            return finishCall(data, interp, result);  // the method is not called
        }
    }
    // Set only now: methods called by a check may share the record.
    ClientData callCd = cmdCd;
    if (proc == aliasMethodProc) {
        static_cast<SefraAliasRecord *>(cmdCd)->object = obj;
    }
    if (proc == forwardMethodProc) {
        static_cast<SefraForwardSpec *>(cmdCd)->object = obj;
    }
    if (!isProc && proc != objectCmdProc && cmdCd == reinterpret_cast<ClientData>(1)) {
        callCd = obj;
    }
    Tcl_NRAddCallback(interp, dispatchDone, obj, nullptr, target.cl,
                      const_cast<char *>(methodName));
    if (obj->teardown == nullptr) {
        return TCL_OK;  // the object is being torn down: ignore the call
    }
    if (isProc) {
        // A method must not be suspended with its entry on the call stack,
        // which every other method then sees; inside a coroutine its body
        // runs to completion here, so that a yield in it fails cleanly.
        if (tcla::inCoroutine(interp)) {
            return Tcl_NRCallObjProc(interp, startProcBody, callCd, objc, objv);
        }
        return startProcBodyIn(rst, callCd, interp, objc, objv);
    }
    if (proc == objectCmdProc) {
        return objectNRCmdProc(callCd, interp, objc, objv);  // a child object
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
                       call->methodName);
}

// Dispatch of an object with filters or mixins. Frames pushed on the
// object's stacks must come off when the method is done, so such a call
// runs to its end here rather than on the non-recursive engine.
int interceptedDispatch(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                        Tcl_Obj *const objv[], int flags, const char *methodName) {
    RecordHold hold(obj);
    MethodTarget target;
    SefraFilterStackFrame *filterFrame = nullptr;
    SefraMixinStackFrame *mixinFrame = nullptr;
    if ((obj->flags & kFilterOrderBits) == kFilterOrderBits && rst->doFilters &&
        !(flags & SEFRA_CM_NO_FILTERS) && rst->guardCount == 0 &&
        !(callStackVarFrameEntry(interp, rst)->self == obj &&
          rst->callStackTop->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER)) {
        pushFilterFrame(obj, objv[1]);
        Tcl_Command current;
        SefraClass *cl = nullptr;
        Tcl_Command filter = nextFilterMethod(interp, obj, &current, &cl);
        if (filter != nullptr) {
            obj->filterStack->currentCmd = current;
            target = MethodTarget{filter, cl, SEFRA_CSC_TYPE_ACTIVE_FILTER};
            filterFrame = obj->filterStack;
        } else {
            popFilterFrame(obj);
        }
    }
    if ((obj->flags & kMixinOrderBits) == kMixinOrderBits) {
        mixinFrame = sefraNew<SefraMixinStackFrame>();
        mixinFrame->currentCmd = nullptr;
        mixinFrame->next = obj->mixinStack;
        obj->mixinStack = mixinFrame;
        if (target.cmd == nullptr) {
            Tcl_Command current;
            SefraClass *cl = nullptr;
            Tcl_Command method = nextMixinMethod(interp, obj, methodName, &cl, &current);
            // A guard may have destroyed the object, and its frames with it.
            bool framePresent = obj->mixinStack == mixinFrame;
            if (method != nullptr && framePresent) {
                mixinFrame->currentCmd = current;
                target = MethodTarget{method, cl, SEFRA_CSC_TYPE_ACTIVE_MIXIN};
            } else {
                if (framePresent) {
                    obj->mixinStack = mixinFrame->next;
                    sefraFree(mixinFrame);
                }
                mixinFrame = nullptr;
            }
        }
    }
    if (filterFrame == nullptr && mixinFrame == nullptr) {
        // Nothing intercepts: the plain path.
        if (!findMethod(obj, methodName, &target)) {
            return unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
        }
        return invokeMethod(obj, interp, objc - 1, objv + 1, target.cmd, obj, target.cl,
                            methodName, target.frameType);
    }
    if (target.cmd == nullptr) {
        findMethod(obj, methodName, &target);
    }
    int result = TCL_OK;
    bool destroyed = false;
    bool pending = false;
    if (target.cmd != nullptr) {
        // A filter runs under its own name, which must outlive its command.
        Tcl_Obj *runName = objv[1];
        if (target.frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            runName = Tcl_NewStringObj(Tcl_GetCommandName(interp, target.cmd), -1);
        }
        Tcl_IncrRefCount(runName);
        // Only this call's filter chain may ask for unknown; an outer
        // chain's request waits until the call is over.
        int outerPending = rst->unknownPending;
        rst->unknownPending = 0;
        result = invokeMethod(obj, interp, objc - 1, objv + 1, target.cmd, obj, target.cl,
                              Tcl_GetString(runName), target.frameType);
        destroyed = rst->callIsDestroy || (obj->flags & SEFRA_DESTROYED);
        pending = rst->unknownPending;
        rst->unknownPending = outerPending;
        Tcl_DecrRefCount(runName);
    }
    if (!destroyed && (target.cmd == nullptr || (result == TCL_OK && pending))) {
        int outerPending = rst->unknownPending;
        result = unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
        rst->unknownPending = outerPending;
    }
    if (!destroyed) {
        if (mixinFrame != nullptr && obj->mixinStack == mixinFrame) {
            obj->mixinStack = mixinFrame->next;
            sefraFree(mixinFrame);
        }
        if (filterFrame != nullptr && obj->filterStack == filterFrame) {
            popFilterFrame(obj);
        }
    }
    return result;
}

}  // namespace

int dispatchMethodNR(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                     int flags) {
    SefraRuntimeState *rst = runtimeState(interp);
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
        ensureFilterOrder(interp, obj);  // mixin classes may have new instfilters
        return interceptedDispatch(rst, obj, interp, objc, objv, flags, methodName);
    }

    MethodTarget target;
    if (!findMethod(obj, methodName, &target)) {
        RecordHold hold(obj);
        return unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
    }
    return startMethod(rst, interp, objc - 1, objv + 1, obj, target, methodName);
}

int startMethodNR(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], SefraObject *obj,
                  Tcl_Command cmd, SefraClass *cl, uint16_t frameType, const char *methodName) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (__builtin_expect(stackGuardBelow(rst->stackLimit), 0)) {
        return stackGuardError(interp);
    }
    return startMethod(rst, interp, objc, objv, obj, MethodTarget{cmd, cl, frameType},
                       methodName);
}

int dispatchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   int flags) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst->nativeNesting >= kMaxNativeNesting) {
        return stackGuardError(interp);
    }
    rst->nativeNesting++;
    SyncDispatch call{obj, flags};
    int result = Tcl_NRCallObjProc(interp, syncDispatch, &call, objc, objv);
    rst->nativeNesting--;
    return result;
}

int invokeMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                 Tcl_Command cmd, SefraObject *obj, SefraClass *cl, const char *methodName,
                 uint16_t frameType) {
    SyncInvoke call{cd, MethodTarget{cmd, cl, frameType}, obj, methodName};
    return Tcl_NRCallObjProc(interp, syncInvoke, &call, objc, objv);
}

int classUnknownMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || !isClassRecord(obj)) {
        return SefraObjErrType(interp, objv[0], "Class");
    }
    if (objc < 2) {
        return SefraObjErrArgCnt(interp, obj->cmdName, "message ?args .. args?");
    }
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
