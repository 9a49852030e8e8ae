// dispatch.cpp --
//
// The hot path: without mixins and filters a call costs two flag tests,
// one command-table lookup in the object's namespace and one per class of
// the precedence order, and a call-stack push. Nothing is allocated.

#include "dispatch.h"

#include "callstack.h"
#include "hierarchy.h"
#include "interceptors.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"

namespace {

// Keeps a record (and so its name object) alive across a call in which
// the object may be destroyed.
class [[nodiscard]] RecordHold {
  public:
    explicit RecordHold(SefraObject *obj) : obj_(obj), name_(obj->cmdName) {
        obj_->refCount++;
        Tcl_IncrRefCount(name_);
    }
    ~RecordHold() {
        Tcl_DecrRefCount(name_);
        releaseObjectRecord(obj_);
    }
    RecordHold(const RecordHold &) = delete;
    RecordHold &operator=(const RecordHold &) = delete;
    Tcl_Obj *name() const { return name_; }

  private:
    SefraObject *obj_;
    Tcl_Obj *name_;
};

// Runs the method's procedure with the checks that surround it.
inline int callWithChecks(SefraRuntimeState *rst, ClientData cd, Tcl_Interp *interp, int objc,
                          Tcl_Obj *const objv[], Tcl_ObjCmdProc *proc, SefraObject *obj,
                          bool isProc) {
    rst->callIsDestroy = 0;
    if (obj->teardown == nullptr) {
        return TCL_OK;  // the object is being torn down: ignore the call
    }
    // GAP(filters): a guarded filter's guard is evaluated here for procs.
    // GAP(assertions): pre-conditions and invariants are checked here when
    // obj->opt->checkoptions asks for them.
    int result = proc(cd, interp, objc, objv);
    if (isProc && (rst->callStackTop->callType & SEFRA_CSC_CALL_IS_DESTROY)) {
        rst->callIsDestroy = 1;
    }
    // GAP(assertions): post-conditions and invariants are checked here.
    return result;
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

}  // namespace

int invokeMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                 Tcl_Command cmd, SefraObject *obj, SefraClass *cl, const char *,
                 uint16_t frameType) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    ClientData cmdCd = tcla::cmdObjClientData(cmd);
    if (cmdCd == nullptr) {
        // Registered without client data: runs in the caller's context.
        return callWithChecks(rst, cd, interp, objc, objv, proc, obj, false);
    }
    bool isProc = proc == rst->objInterpProc;
    ClientData callCd = cmdCd;
    // GAP(alias, forward): their records get the object before the call.
    if (!isProc && proc != objectCmdProc && cmdCd == reinterpret_cast<ClientData>(1)) {
        callCd = obj;
    }
    if (!callStackPush(interp, rst, obj, cl, cmd, frameType)) {
        return TCL_ERROR;
    }
    int result = callWithChecks(rst, callCd, interp, objc, objv, proc, obj, isProc);
    // Any kind of method may have destroyed its object; the pop below may
    // then release the record, so remember it for the dispatcher.
    int destroyed = rst->callIsDestroy || (rst->callStackTop->callType & SEFRA_CSC_CALL_IS_DESTROY);
    callStackPop(interp, rst);
    rst->callIsDestroy = destroyed;
    return result;
}

int dispatchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   int flags) {
    SefraRuntimeState *rst = runtimeState(interp);
    const char *methodName = Tcl_GetString(objv[1]);
    RecordHold hold(obj);

    uint16_t entryFlags = obj->flags;
    if (!(entryFlags & SEFRA_FILTER_ORDER_VALID)) {
        ensureFilterOrder(interp, obj);
    }
    if (!(entryFlags & SEFRA_MIXIN_ORDER_VALID)) {
        ensureMixinOrder(interp, obj);
    }

    Tcl_Command cmd = nullptr;
    SefraClass *cl = nullptr;
    uint16_t frameType = SEFRA_CSC_TYPE_PLAIN;
    bool pushedFilterFrame = false;
    bool pushedMixinFrame = false;
    if ((obj->flags & kFilterOrderBits) == kFilterOrderBits && rst->doFilters &&
        !(flags & SEFRA_CM_NO_FILTERS) && rst->guardCount == 0) {
        // GAP(filters): push a filter frame and pick the next filter.
    }
    if ((obj->flags & kMixinOrderBits) == kMixinOrderBits) {
        // GAP(mixins): push a mixin frame and search the mixin order.
    }
    if (cmd == nullptr && obj->nsPtr != nullptr) {
        cmd = tcla::nsFindCommand(obj->nsPtr, methodName);
    }
    if (cmd == nullptr && obj->cl != nullptr) {
        for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
            if (l->cl->nsPtr != nullptr &&
                (cmd = tcla::nsFindCommand(l->cl->nsPtr, methodName)) != nullptr) {
                cl = l->cl;
                break;
            }
        }
    }

    int result;
    int destroyed = 0;
    if (cmd != nullptr) {
        Tcl_Obj *clName = cl != nullptr ? cl->object.cmdName : nullptr;
        if (clName != nullptr) {
            Tcl_IncrRefCount(clName);
        }
        result = invokeMethod(obj, interp, objc - 1, objv + 1, cmd, obj, cl, methodName, frameType);
        destroyed = rst->callIsDestroy;
        if (result == TCL_ERROR) {
            SefraErrInProc(interp, hold.name(), clName, methodName);
        }
        if (clName != nullptr) {
            Tcl_DecrRefCount(clName);
        }
        if (result == TCL_OK && rst->unknownPending) {
            result = unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
        }
    } else {
        result = unknownProtocol(rst, obj, interp, objc, objv, flags, methodName);
    }

    if (!destroyed && !(obj->flags & SEFRA_RELEASED)) {
        // GAP(mixins, filters): pop the frames pushed above.
        (void)pushedFilterFrame;
        (void)pushedMixinFrame;
    }
    return result;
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
    return dispatchMethod(obj, interp, objc + 1, call.data(), 0);
}

extern "C" int SefraCallMethodWithArgs(ClientData cd, Tcl_Interp *interp, Tcl_Obj *method,
                                       Tcl_Obj *arg, int objc, Tcl_Obj *const objv[], int flags) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || method == nullptr || objc < 0 || (objc > 0 && arg == nullptr)) {
        return SefraErrMsg(interp, const_cast<char *>("SefraCallMethodWithArgs: bad arguments"),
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
