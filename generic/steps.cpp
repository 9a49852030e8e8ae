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
#include "callstack.h"
#include "dispatch.h"
#include "hooks.h"
#include "hierarchy.h"
#include "interceptors.h"
#include "memory.h"
#include "objects.h"
#include "procs.h"
#include "records.h"
#include "stackguard.h"
#include "tclAdapter.h"

namespace {

// The native methods that run without the engine's trampoline: each
// completes its work before it returns.
// The lifecycle above names them in the hook table.
bool isDirectStep(Tcl_ObjCmdProc *proc) {
    if (proc == parameterCmdProc) {
        return true;
    }
    for (Tcl_ObjCmdProc *const *step = sefraHooks.directSteps; *step != nullptr; step++) {
        if (proc == *step) {
            return true;
        }
    }
    return false;
}

// The method as dispatch finds it without interceptors: the object's own
// methods, then those of its classes in precedence order.
Tcl_Command findPlainMethod(SefraObject *obj, const char *methodName, unsigned hash,
                            SefraClass **where) {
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

// How a call of method methodName on obj reaches the method that the
// plain search finds.
enum class Route {
    kDispatch,   // only dispatch can tell: filters, checks, a mixin's method
    kDirect,     // nothing intercepts it
    kMixinFrame  // mixins are registered but none has the method: dispatch
                 // would run it with an empty mixin frame pushed
};

Route routeOf(Tcl_Interp *interp, SefraObject *obj, const char *methodName, unsigned hash) {
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if ((obj->flags & kBothValid) != kBothValid) {
        if (!(obj->flags & SEFRA_FILTER_ORDER_VALID)) {
            ensureFilterOrder(interp, obj);
        }
        if (!(obj->flags & SEFRA_MIXIN_ORDER_VALID)) {
            ensureMixinOrder(interp, obj);
        }
    }
    if ((obj->flags & SEFRA_FILTER_ORDER_DEFINED) ||
        (obj->opt != nullptr && obj->opt->checkoptions != 0) || obj->teardown == nullptr) {
        return Route::kDispatch;
    }
    if (!(obj->flags & SEFRA_MIXIN_ORDER_DEFINED)) {
        return Route::kDirect;
    }
    // A mixin's guard runs only for a mixin that has the method.
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        if (tcla::cmdIsDeleted(m->cmdPtr)) {
            continue;
        }
        SefraObject *mixin = objectOfCommand(m->cmdPtr);
        if (mixin != nullptr && isClassRecord(mixin) && asClass(mixin)->nsPtr != nullptr &&
            tcla::nsFindCommandHashed(asClass(mixin)->nsPtr, methodName, hash) != nullptr) {
            return Route::kDispatch;
        }
    }
    return Route::kMixinFrame;
}

// The empty mixin frame of a call that no mixin intercepts.
class [[nodiscard]] MixinFrame {
  public:
    MixinFrame(Tcl_Interp *interp, SefraObject *obj, bool push) : interp_(interp), obj_(obj) {
        if (push) {
            frame_ = sefraNew<SefraMixinStackFrame>();
            frame_->currentCmd = nullptr;
            frame_->next = obj->mixinStack;
            obj->mixinStack = frame_;
        }
    }
    ~MixinFrame() {
        // A destroyed object's frames go with it.
        SefraRuntimeState *rst = runtimeState(interp_);
        if (frame_ != nullptr && !rst->callIsDestroy && !(obj_->flags & SEFRA_DESTROYED) &&
            obj_->mixinStack == frame_) {
            obj_->mixinStack = frame_->next;
            sefraFree(frame_);
        }
    }
    MixinFrame(const MixinFrame &) = delete;
    MixinFrame &operator=(const MixinFrame &) = delete;

  private:
    Tcl_Interp *interp_;
    SefraObject *obj_;
    SefraMixinStackFrame *frame_ = nullptr;
};

}  // namespace

namespace {
bool isNativeSetterHashed(SefraObject *obj, const char *methodName, unsigned hash) {
    SefraClass *cl = nullptr;
    Tcl_Command cmd = findPlainMethod(obj, methodName, hash, &cl);
    return cmd != nullptr && tcla::cmdObjProc(cmd) == parameterCmdProc &&
           tcla::cmdObjClientData(cmd) == nullptr;
}
}  // namespace

bool isNativeSetterCall(Tcl_Interp *interp, SefraObject *obj, const char *methodName) {
    unsigned hash = tcla::nameHash(methodName);
    return routeOf(interp, obj, methodName, hash) != Route::kDispatch &&
           isNativeSetterHashed(obj, methodName, hash);
}

bool callsGoDirect(Tcl_Interp *interp, SefraObject *obj) {
    return routeOf(interp, obj, "", 0) == Route::kDirect;
}

bool isNativeSetter(SefraObject *obj, const char *methodName) {
    return isNativeSetterHashed(obj, methodName, tcla::nameHash(methodName));
}

int sendStep(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[], int flags) {
    // A step made directly nests on the C stack as one made by dispatch:
    // the same bounds hold.
    SefraRuntimeState *rst = runtimeState(interp);
    if (stackGuardBelow(rst->stackLimit)) {
        return stackGuardError(interp);
    }
    const char *methodName = Tcl_GetString(objv[1]);
    unsigned hash = tcla::nameHash(methodName);
    Route route = routeOf(interp, obj, methodName, hash);
    if (route == Route::kDispatch) {
        return dispatchMethod(obj, interp, objc, objv, flags);
    }
    SefraClass *cl = nullptr;
    Tcl_Command cmd = findPlainMethod(obj, methodName, hash, &cl);
    if (cmd == nullptr) {
        return dispatchMethod(obj, interp, objc, objv, flags);  // the unknown protocol
    }
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    if (tcla::cmdObjClientData(cmd) == nullptr && isDirectStep(proc)) {
        RecordHold hold(obj);
        MixinFrame frame(interp, obj, route == Route::kMixinFrame);
        rst->callIsDestroy = 0;
        CNestingScope nesting(interp);
        if (!nesting.ok()) {
            return TCL_ERROR;
        }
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
        rst->callDepth < kCallStackSize - 2 && tcla::nestingRoom(interp, 3)) {
        rst->callIsDestroy = 0;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return dispatchMethod(obj, interp, objc, objv, flags);
}
