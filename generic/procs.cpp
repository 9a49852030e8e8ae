// procs.cpp --
//
// A proc or instproc is an ordinary Tcl procedure stored in the object's
// or the class's namespace, where dispatch finds it by name. Its command
// record is then pointed at the namespace that holds the owner's own
// command, so the body resolves names as code next to the owner would.
// That namespace is not always an ancestor of the one the procedure is
// stored in (an instproc of ::app::C lives under ::sefra::classes), so
// every such procedure holds a reference on it until the procedure's
// command is deleted: whatever is deleted first, Tcl never reaches a
// freed namespace through the command.

#include "procs.h"

#include <cstring>

#include "callstack.h"
#include "interceptors.h"
#include "namespaces.h"
#include "tclAdapter.h"

namespace {

constexpr const char *kProcUsage =
    "proc name ?non-positional-args? args body ?preAssertion postAssertion?";
constexpr const char *kInstprocUsage =
    "instproc name ?non-positional-args? args body ?preAssertion postAssertion?";

bool isEmptyWord(Tcl_Obj *word) {
    int length;
    Tcl_GetStringFromObj(word, &length);
    return length == 0;
}

// Call-stack entries refer to their method's command without holding it;
// a method command that goes away must not be reachable from them.
void forgetCommand(Tcl_Interp *interp, Tcl_Command cmd) {
    SefraRuntimeState *rst = runtimeState(interp);
    for (SefraCallStackEntry *e = rst->callStackTop; e > rst->callStack; e--) {
        if (e->cmdPtr == cmd) {
            e->cmdPtr = nullptr;
        }
    }
}

// Tcl creates the command that replaces another one in the namespace the
// old command names as its own, which for a method procedure is the one
// its body runs in. So while a replacement is made, the old command names
// the namespace it is stored in; if it survives, it gets its home back.
class [[nodiscard]] ReplacedCommand {
  public:
    ReplacedCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name)
        : interp_(interp), old_(tcla::nsFindCommand(ns, name)) {
        if (old_ != nullptr) {
            tcla::cmdHold(old_);  // so that "still there" can be asked below
            home_ = tcla::cmdNamespace(old_);
            tcla::cmdSetNamespace(old_, ns);
        }
    }
    ~ReplacedCommand() {
        if (old_ == nullptr) {
            return;
        }
        if (tcla::cmdIsDeleted(old_)) {
            forgetCommand(interp_, old_);
        } else {
            tcla::cmdSetNamespace(old_, home_);
        }
        tcla::cmdRelease(old_);
    }
    ReplacedCommand(const ReplacedCommand &) = delete;
    ReplacedCommand &operator=(const ReplacedCommand &) = delete;

  private:
    Tcl_Interp *interp_;
    Tcl_Command old_;
    Tcl_Namespace *home_ = nullptr;
};

// Drops the procedure's reference on the namespace its body runs in.
// Tcl holds a reference of its own on that namespace while it runs the
// delete traces, so the namespace outlives the rest of the deletion.
void releaseHomeTrace(ClientData cd, Tcl_Interp *, const char *, const char *, int flags) {
    if (flags & TCL_TRACE_DELETE) {
        Tcl_DecrRefCount(static_cast<Tcl_Obj *>(cd));
    }
}

// Points the new procedure's command at the namespace of the owner's
// command, holding that namespace for as long as the command exists. When
// the namespace cannot be held the body stays where it is stored.
void rehomeProc(Tcl_Interp *interp, Tcl_Command cmd, SefraObject *owner) {
    if (owner->id == nullptr || tcla::cmdIsDeleted(owner->id)) {
        return;
    }
    Tcl_Namespace *home = tcla::cmdNamespace(owner->id);
    if (home == nullptr || home == tcla::cmdNamespace(cmd)) {
        return;
    }
    Tcl_Obj *hold = tcla::holdNamespace(interp, home);
    if (hold == nullptr) {
        return;
    }
    Tcl_Obj *fullName = Tcl_NewObj();
    Tcl_IncrRefCount(fullName);
    Tcl_GetCommandFullName(interp, cmd, fullName);
    if (Tcl_TraceCommand(interp, Tcl_GetString(fullName), TCL_TRACE_DELETE, releaseHomeTrace,
                         hold) == TCL_OK) {
        tcla::cmdSetNamespace(cmd, home);
    } else {
        Tcl_DecrRefCount(hold);
        Tcl_ResetResult(interp);
    }
    Tcl_DecrRefCount(fullName);
}

// Method names are looked up as the plain name of a command in one
// namespace; a qualified name would define a procedure somewhere else.
int checkMethodName(Tcl_Interp *interp, const char *name) {
    if (std::strstr(name, "::") != nullptr) {
        return SefraVarErrMsg(interp, "cannot define method '", name,
                              "': a method name cannot contain '::'", nullptr);
    }
    return TCL_OK;
}

// Whether the formal argument list begins with a non-positional
// declaration (an element whose first word begins with "-").
int declaresNonposArgs(Tcl_Interp *interp, Tcl_Obj *args, bool *declares) {
    int count;
    Tcl_Obj **elements;
    *declares = false;
    if (Tcl_ListObjGetElements(interp, args, &count, &elements) != TCL_OK) {
        return SefraVarErrMsg(interp, "cannot break args into list: ", Tcl_GetString(args),
                              nullptr);
    }
    if (count == 0) {
        return TCL_OK;
    }
    int words;
    Tcl_Obj **firstWords;
    if (Tcl_ListObjGetElements(nullptr, elements[0], &words, &firstWords) == TCL_OK && words > 0) {
        *declares = Tcl_GetString(firstWords[0])[0] == '-';
    }
    return TCL_OK;
}

// The checks of a definition that need subsystems still to come: such a
// definition fails rather than silently losing its declarations.
int checkDefinition(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *name = Tcl_GetString(objv[1]);
    bool nonpos = false;
    if (objc == 5 || objc == 7) {
        int count;
        Tcl_Obj **elements;
        if (Tcl_ListObjGetElements(interp, objv[2], &count, &elements) != TCL_OK) {
            return SefraVarErrMsg(interp, "cannot break down non-positional args: ",
                                  Tcl_GetString(objv[2]), nullptr);
        }
        nonpos = count > 0;
    } else if (declaresNonposArgs(interp, objv[2], &nonpos) != TCL_OK) {
        return TCL_ERROR;
    }
    // GAP(nonpos): non-positional argument declarations are parsed by the
    // procedure builder once they are supported.
    if (nonpos) {
        return SefraVarErrMsg(interp, "cannot define method '", name,
                              "': non-positional arguments are not supported yet", nullptr);
    }
    // GAP(assertions): pre- and post-conditions are stored by the
    // procedure builder once they are supported; empty ones say nothing.
    if (objc >= 6 && !(isEmptyWord(objv[objc - 2]) && isEmptyWord(objv[objc - 1]))) {
        return SefraVarErrMsg(interp, "cannot define method '", name,
                              "': pre- and post-conditions are not supported yet", nullptr);
    }
    return TCL_OK;
}

// Defines the procedure objv[1] in ns with Tcl's proc, behind the body
// prefix, and re-homes it to the owner's namespace. objc is 4 to 7.
int buildProcedure(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable **nonposTable, int objc,
                   Tcl_Obj *const objv[], SefraObject *owner) {
    const char *name = Tcl_GetString(objv[1]);
    // GAP(nonpos): an earlier non-positional definition of the name is
    // released from *nonposTable here, and a new one parsed.
    (void)nonposTable;
    bool explicitNonpos = objc == 5 || objc == 7;
    Tcl_Obj *args = objv[explicitNonpos ? 3 : 2];
    Tcl_Obj *body = Tcl_NewStringObj(kInitProcNSPrefix, -1);
    Tcl_IncrRefCount(body);
    Tcl_AppendObjToObj(body, objv[explicitNonpos ? 4 : 3]);
    Tcl_Obj *words[4] = {objv[0], objv[1], args, body};

    Tcl_CallFrame frame;
    if (!tcla::pushNamespaceFrame(interp, &frame, ns)) {
        Tcl_DecrRefCount(body);
        return SefraVarErrMsg(interp, "cannot define method '", name,
                              "': its namespace is deleted", nullptr);
    }
    int result;
    {
        ReplacedCommand replaced(interp, ns, name);
        result = Tcl_ProcObjCmd(nullptr, interp, 4, words);
    }
    if (result == TCL_OK) {
        Tcl_Command cmd = tcla::nsFindCommand(ns, name);
        if (cmd != nullptr && tcla::cmdIsProc(cmd)) {
            rehomeProc(interp, cmd, owner);
        }
    }
    tcla::popFrame(interp);
    // GAP(assertions): with 6 or 7 words the pre- and post-conditions
    // are stored for the name here, even when proc failed.
    Tcl_DecrRefCount(body);
    return result == TCL_OK ? TCL_OK : TCL_ERROR;
}

bool isProtectedMethod(SefraRuntimeState *rst, SefraClass *cl, const char *name) {
    if (cl == rst->theObject) {
        return std::strcmp(name, "destroy") == 0;
    }
    if (cl == rst->theClass) {
        return std::strcmp(name, "instdestroy") == 0 || std::strcmp(name, "alloc") == 0 ||
               std::strcmp(name, "create") == 0;
    }
    return false;
}

// The words that hold the formal arguments and the body.
inline Tcl_Obj *argsWord(int objc, Tcl_Obj *const objv[]) {
    return objv[(objc == 5 || objc == 7) ? 3 : 2];
}
inline Tcl_Obj *bodyWord(int objc, Tcl_Obj *const objv[]) {
    return objv[(objc == 5 || objc == 7) ? 4 : 3];
}

}  // namespace

int deleteMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name) {
    Tcl_Command cmd = tcla::nsFindCommand(ns, name);
    if (cmd == nullptr) {
        return -1;
    }
    forgetCommand(interp, cmd);
    return Tcl_DeleteCommandFromToken(interp, cmd);
}

int procMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr) {
        return SefraObjErrType(interp, objv[0], "Object");
    }
    if (objc < 4 || objc > 7) {
        return SefraObjErrArgCnt(interp, obj->cmdName, kProcUsage);
    }
    const char *name = Tcl_GetString(objv[1]);
    int result;
    if (isEmptyWord(argsWord(objc, objv)) && isEmptyWord(bodyWord(objc, objv))) {
        // GAP(assertions): the proc's pre- and post-conditions are removed
        // from obj->opt->assertions here.
        if (obj->nsPtr != nullptr) {
            (void)deleteMethodCommand(interp, obj->nsPtr, name);
        }
        result = TCL_OK;
    } else {
        if (checkMethodName(interp, name) != TCL_OK || checkDefinition(interp, objc, objv) != TCL_OK ||
            requireMethodNamespace(interp, obj) != TCL_OK) {
            return TCL_ERROR;
        }
        result = buildProcedure(interp, obj->nsPtr, &obj->nonposArgsTable, objc, objv, obj);
    }
    // The proc may be a registered filter, present or gone now.
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
    ensureFilterOrder(interp, obj);
    return result;
}

int instprocMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || !isClassRecord(obj)) {
        return SefraObjErrType(interp, objv[0], "Class");
    }
    SefraClass *cl = asClass(obj);
    if (objc < 4 || objc > 7) {
        return SefraObjErrArgCnt(interp, obj->cmdName, kInstprocUsage);
    }
    const char *name = Tcl_GetString(objv[1]);
    const char *className = Tcl_GetString(obj->cmdName);
    if (isProtectedMethod(runtimeState(interp), cl, name)) {
        return SefraVarErrMsg(interp, className, " instproc: '", name, "' of ", className,
                              " can not be overwritten. Derive a ", "sub-class", nullptr);
    }
    int result;
    if (isEmptyWord(argsWord(objc, objv)) && isEmptyWord(bodyWord(objc, objv))) {
        // GAP(assertions): the instproc's pre- and post-conditions are
        // removed from cl->opt->assertions here.
        if (cl->nsPtr == nullptr || deleteMethodCommand(interp, cl->nsPtr, name) == -1) {
            return SefraVarErrMsg(interp, className, " cannot delete instproc: '", name,
                                  "' of class ", className, nullptr);
        }
        result = TCL_OK;
    } else {
        if (checkMethodName(interp, name) != TCL_OK || checkDefinition(interp, objc, objv) != TCL_OK) {
            return TCL_ERROR;
        }
        if (cl->nsPtr == nullptr) {
            return SefraVarErrMsg(interp, "cannot define method '", name, "': class ", className,
                                  " has no class namespace", nullptr);
        }
        result = buildProcedure(interp, cl->nsPtr, &cl->nonposArgsTable, objc, objv, obj);
    }
    // The instproc may be a filter of the instances of cl and its subclasses.
    invalidateFilterOrders(interp, cl);
    return result;
}

int initProcNSCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *top = rst->callStackTop;
    // Only the body of the top entry's own method records its frame: a
    // plain procedure called from a native method must not leave behind a
    // frame that is gone before the entry is popped.
    if (top > rst->callStack && top->currentFramePtr == nullptr && top->cmdPtr != nullptr &&
        tcla::frameProcCommand(tcla::currentVarFrame(interp)) == top->cmdPtr) {
        callStackRecordFrame(interp, rst);
    }
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Native methods.

int requireMethodNamespace(Tcl_Interp *interp, SefraObject *obj) {
    return requireObjNamespace(interp, obj);
}

namespace {

Tcl_Command addMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name,
                             Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *deleteProc) {
    Tcl_DString fullName;
    Tcl_DStringInit(&fullName);
    Tcl_DStringAppend(&fullName, ns->fullName, -1);
    Tcl_DStringAppend(&fullName, "::", 2);
    Tcl_DStringAppend(&fullName, name, -1);
    Tcl_Command cmd;
    {
        ReplacedCommand replaced(interp, ns, name);
        cmd = Tcl_CreateObjCommand(interp, Tcl_DStringValue(&fullName), proc, cd, deleteProc);
    }
    if (cmd == nullptr) {
        SefraVarErrMsg(interp, "cannot create method command '", Tcl_DStringValue(&fullName), "'",
                       nullptr);
    }
    Tcl_DStringFree(&fullName);
    return cmd;
}

}  // namespace

Tcl_Command addObjectMethod(Tcl_Interp *interp, SefraObject *obj, const char *name,
                            Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *deleteProc) {
    if (requireMethodNamespace(interp, obj) != TCL_OK) {
        return nullptr;
    }
    return addMethodCommand(interp, obj->nsPtr, name, proc, cd, deleteProc);
}

Tcl_Command addClassMethod(Tcl_Interp *interp, SefraClass *cl, const char *name,
                           Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *deleteProc) {
    if (cl->nsPtr == nullptr) {
        SefraVarErrMsg(interp, "cannot define method '", name, "': class ",
                       Tcl_GetString(cl->object.cmdName), " has no class namespace", nullptr);
        return nullptr;
    }
    return addMethodCommand(interp, cl->nsPtr, name, proc, cd, deleteProc);
}

extern "C" {

void SefraAddPMethod(Tcl_Interp *interp, SefraObject *obj, const char *name, Tcl_ObjCmdProc *proc,
                     ClientData cd, Tcl_CmdDeleteProc *deleteProc) {
    if (interp == nullptr || obj == nullptr || name == nullptr || proc == nullptr) {
        return;
    }
    (void)addObjectMethod(interp, obj, name, proc, cd, deleteProc);
}

void SefraAddIMethod(Tcl_Interp *interp, SefraClass *cl, const char *name, Tcl_ObjCmdProc *proc,
                     ClientData cd, Tcl_CmdDeleteProc *deleteProc) {
    if (interp == nullptr || cl == nullptr || name == nullptr || proc == nullptr ||
        !isClassRecord(&cl->object)) {
        return;
    }
    (void)addClassMethod(interp, cl, name, proc, cd, deleteProc);
}

}  // extern "C"
