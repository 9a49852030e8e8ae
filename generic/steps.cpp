// steps.cpp --
//
// The direct calls of sendStep. They are taken only when dispatch would
// run the same command with no interceptor, no assertion check and no
// call-stack entry: an object without mixins or filters and without check
// options, and a native method registered without client data, which
// dispatch calls in the caller's context; or a procedure whose call could
// only return an empty result.

#include "steps.h"

#include "alias.h"
#include "config.h"
#include "create.h"
#include "dispatch.h"
#include "hierarchy.h"
#include "interceptors.h"
#include "procs.h"
#include "records.h"
#include "tclAdapter.h"

namespace {

// The native methods that run without the engine's trampoline: each
// completes its work before it returns.
bool isDirectStep(Tcl_ObjCmdProc *proc) {
    return proc == allocMethod || proc == configureMethod || proc == searchDefaultsMethod ||
           proc == parameterCmdProc;
}

// The method as dispatch finds it without interceptors: the object's own
// methods, then those of its classes in precedence order.
Tcl_Command findPlainMethod(SefraObject *obj, const char *methodName, SefraClass **where) {
    unsigned hash = tcla::nameHash(methodName);
    if (obj->nsPtr != nullptr) {
        if (Tcl_Command cmd = tcla::nsFindCommandHashed(obj->nsPtr, methodName, hash)) {
            return cmd;
        }
    }
    if (obj->cl == nullptr) {
        return nullptr;
    }
    for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
        if (l->cl->nsPtr != nullptr) {
            if (Tcl_Command cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, methodName, hash)) {
                *where = l->cl;
                return cmd;
            }
        }
    }
    return nullptr;
}

// Whether calling the procedure cmd could only return an empty result: it
// takes any arguments and its body is empty, or is only the call of the
// method prologue while that still is such a procedure itself.
bool isEmptyMethodProc(Tcl_Interp *interp, SefraRuntimeState *rst, Tcl_Command cmd) {
    if (!tcla::procIsEmptyCatchAll(cmd, kInitProcNSPrefix)) {
        return false;
    }
    Tcl_Obj *body = tcla::procBody(tcla::cmdProc(cmd));
    if (Tcl_GetString(body)[0] == '\0') {
        return true;
    }
    Tcl_Command prologue = Tcl_GetCommandFromObj(interp, privateName(rst, kPnInitProcNS));
    return prologue != nullptr && tcla::procIsEmptyCatchAll(prologue);
}

// Whether a call on obj goes straight to the method found: no mixins, no
// filters, no assertion checks, and the object is not being torn down.
bool uninterceptable(Tcl_Interp *interp, SefraObject *obj) {
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if ((obj->flags & kBothValid) != kBothValid) {
        if (!(obj->flags & SEFRA_FILTER_ORDER_VALID)) {
            ensureFilterOrder(interp, obj);
        }
        if (!(obj->flags & SEFRA_MIXIN_ORDER_VALID)) {
            ensureMixinOrder(interp, obj);
        }
    }
    return (obj->flags & (SEFRA_FILTER_ORDER_DEFINED | SEFRA_MIXIN_ORDER_DEFINED)) == 0 &&
           (obj->opt == nullptr || obj->opt->checkoptions == 0) && obj->teardown != nullptr;
}

}  // namespace

bool isNativeSetterCall(Tcl_Interp *interp, SefraObject *obj, const char *methodName) {
    if (!uninterceptable(interp, obj)) {
        return false;
    }
    SefraClass *cl = nullptr;
    Tcl_Command cmd = findPlainMethod(obj, methodName, &cl);
    return cmd != nullptr && tcla::cmdObjProc(cmd) == parameterCmdProc &&
           tcla::cmdObjClientData(cmd) == nullptr;
}

int sendStep(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[], int flags) {
    if (!uninterceptable(interp, obj)) {
        return dispatchMethod(obj, interp, objc, objv, flags);
    }
    const char *methodName = Tcl_GetString(objv[1]);
    SefraClass *cl = nullptr;
    Tcl_Command cmd = findPlainMethod(obj, methodName, &cl);
    if (cmd == nullptr) {
        return dispatchMethod(obj, interp, objc, objv, flags);  // the unknown protocol
    }
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    if (tcla::cmdObjClientData(cmd) == nullptr && isDirectStep(proc)) {
        rst->callIsDestroy = 0;
        RecordHold hold(obj);
        int result = proc(obj, interp, objc - 1, objv + 1);
        if (result == TCL_ERROR) {
            SefraErrInProc(interp, hold.name(),
                           cl != nullptr && !(cl->object.flags & SEFRA_RELEASED)
                               ? cl->object.cmdName
                               : nullptr,
                           methodName);
        }
        return result;
    }
    // A call that could fail only for want of room runs as usual.
    if (proc == rst->objInterpProc && isEmptyMethodProc(interp, rst, cmd) &&
        rst->callStackTop < rst->callStack + kCallStackSize - 2 && tcla::nestingRoom(interp, 3)) {
        rst->callIsDestroy = 0;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return dispatchMethod(obj, interp, objc, objv, flags);
}
