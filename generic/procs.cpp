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

#include "assertions.h"
#include "callstack.h"
#include "interceptors.h"
#include "memory.h"
#include "namespaces.h"
#include "nonpos.h"
#include "records.h"
#include "tclAdapter.h"

namespace {


bool isEmptyWord(Tcl_Obj *word) {
    int length;
    Tcl_GetStringFromObj(word, &length);
    return length == 0;
}

// Call-stack entries refer to their method's command without holding it;
// a method command that goes away must not be reachable from them.
void forgetCommand(Tcl_Interp *interp, Tcl_Command cmd) {
    SefraRuntimeState *rst = runtimeState(interp);
    callStackForAll(rst, [cmd](SefraCallStackEntry *e) {
        if (e->cmdPtr == cmd) {
            e->cmdPtr = nullptr;
        }
    });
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
// the namespace cannot be held the body stays where it is stored. Runs in
// a frame of the namespace that stores the command, so its plain name
// finds it.
void rehomeProc(Tcl_Interp *interp, Tcl_Command cmd, const char *name, SefraObject *owner) {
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
    if (Tcl_TraceCommand(interp, name, TCL_TRACE_DELETE, releaseHomeTrace, hold) == TCL_OK) {
        tcla::cmdSetNamespace(cmd, home);
    } else {
        Tcl_DecrRefCount(hold);
        Tcl_ResetResult(interp);
    }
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

// Splits the formal arguments of the four- and six-word forms: leading
// elements whose first word begins with "-" declare non-positional
// arguments. *def is the parsed declaration, or NULL when there is none.
int splitFormals(Tcl_Interp *interp, Tcl_Obj *args, Tcl_Obj **formals, SefraNonposArgs **def) {
    int count;
    Tcl_Obj **elements;
    *def = nullptr;
    *formals = args;
    if (Tcl_ListObjGetElements(nullptr, args, &count, &elements) != TCL_OK) {
        return SefraVarErrMsg(interp, "cannot break args into list: ", Tcl_GetString(args),
                              nullptr);
    }
    int leading = 0;
    for (; leading < count; leading++) {
        int words;
        Tcl_Obj **firstWords;
        if (Tcl_ListObjGetElements(nullptr, elements[leading], &words, &firstWords) != TCL_OK ||
            words == 0 || Tcl_GetString(firstWords[0])[0] != '-') {
            break;
        }
    }
    if (leading == 0) {
        return TCL_OK;
    }
    ObjHold decl(Tcl_NewListObj(leading, elements));
    ObjHold ordinary(Tcl_NewListObj(count - leading, elements + leading));
    return parseNonposArgs(interp, decl.get(), ordinary.get(), def);
}

// Defines the procedure objv[1] in ns with Tcl's proc, behind the body
// prefixes, and re-homes it to the owner's namespace. objc is 4 to 7;
// store is where the six- and seven-word forms keep their conditions.
int buildProcedure(Tcl_Interp *interp, Tcl_Namespace *ns, SefraAssertionStore *store,
                   Tcl_HashTable **nonposTable, int objc, Tcl_Obj *const objv[],
                   SefraObject *owner) {
    const char *name = Tcl_GetString(objv[1]);
    bool explicitNonpos = objc == 5 || objc == 7;
    Tcl_Obj *args = objv[explicitNonpos ? 3 : 2];
    SefraNonposArgs *def = nullptr;
    int parsed = explicitNonpos ? parseNonposArgs(interp, objv[2], args, &def)
                                : splitFormals(interp, args, &args, &def);
    if (parsed != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Obj *body = Tcl_NewStringObj(kInitProcNSPrefix, -1);
    Tcl_IncrRefCount(body);
    if (def != nullptr) {
        Tcl_AppendToObj(body, kNonposArgsPrefix, -1);
        args = globalName(runtimeState(interp), kGnArgs);
    }
    Tcl_AppendObjToObj(body, objv[explicitNonpos ? 4 : 3]);
    Tcl_Obj *words[4] = {objv[0], objv[1], args, body};

    Tcl_CallFrame frame;
    if (!tcla::pushNamespaceFrame(interp, &frame, ns)) {
        Tcl_DecrRefCount(body);
        if (def != nullptr) {
            freeNonposArgs(def);
        }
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
            rehomeProc(interp, cmd, name, owner);
        }
    }
    tcla::popFrame(interp);
    // The declaration goes with the procedure: a failed definition leaves
    // the old method and its declaration as they were.
    if (result == TCL_OK && def != nullptr) {
        storeNonposArgs(nonposTable, name, def);
    } else if (result == TCL_OK) {
        removeNonposArgs(*nonposTable, name);
    } else if (def != nullptr) {
        freeNonposArgs(def);
    }
    if (objc >= 6 && store != nullptr) {
        setProcAssertions(interp, name, store, objv[objc - 2], objv[objc - 1]);
    }
    Tcl_DecrRefCount(body);
    return result == TCL_OK ? TCL_OK : TCL_ERROR;
}

// The store of the six- and seven-word forms, created on first need.
SefraAssertionStore *definitionStore(int objc, SefraAssertionStore **slot) {
    if (objc < 6) {
        return nullptr;
    }
    if (*slot == nullptr) {
        *slot = createAssertionStore();
    }
    return *slot;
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

size_t initProcNSPrefixLength(const char *body) {
    constexpr size_t length = sizeof kInitProcNSPrefix - 1;
    if (std::strncmp(body, kInitProcNSPrefix, length - 1) == 0 &&
        (body[length - 1] == ';' || body[length - 1] == '\n')) {
        return length;
    }
    return 0;
}

const char *stripBodyPrefixes(const char *body) {
    body += initProcNSPrefixLength(body);
    constexpr size_t nonposLength = sizeof kNonposArgsPrefix - 1;
    if (std::strncmp(body, kNonposArgsPrefix, nonposLength - 1) == 0 &&
        (body[nonposLength - 1] == ';' || body[nonposLength - 1] == '\n')) {
        body += nonposLength;
    }
    return body;
}

int deleteMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name) {
    Tcl_Command cmd = tcla::nsFindCommand(ns, name);
    if (cmd == nullptr) {
        return -1;
    }
    forgetCommand(interp, cmd);
    return Tcl_DeleteCommandFromToken(interp, cmd);
}

int procMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *name = Tcl_GetString(objv[1]);
    int result;
    if (isEmptyWord(argsWord(objc, objv)) && isEmptyWord(bodyWord(objc, objv))) {
        removeProcAssertions(obj->opt != nullptr ? obj->opt->assertions : nullptr, name);
        removeNonposArgs(obj->nonposArgsTable, name);
        if (obj->nsPtr != nullptr) {
            (void)deleteMethodCommand(interp, obj->nsPtr, name);
        }
        result = TCL_OK;
    } else {
        if (checkMethodName(interp, name) != TCL_OK ||
            requireMethodNamespace(interp, obj) != TCL_OK) {
            return TCL_ERROR;
        }
        SefraAssertionStore *store =
            objc >= 6 ? definitionStore(objc, &requireObjectOptions(obj)->assertions) : nullptr;
        result = buildProcedure(interp, obj->nsPtr, store, &obj->nonposArgsTable, objc, objv, obj);
    }
    // The proc may be a registered filter, present or gone now.
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
    ensureFilterOrder(interp, obj);
    return result;
}

// "instproc": defines, or with empty arguments and body deletes, a method
// of the class; protected methods of the root classes refuse.
int instprocMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraClass *cl = asClass(obj);
    const char *name = Tcl_GetString(objv[1]);
    const char *className = Tcl_GetString(obj->cmdName);
    if (isProtectedMethod(runtimeState(interp), cl, name)) {
        return SefraVarErrMsg(interp, className, " instproc: '", name, "' of ", className,
                              " can not be overwritten. Derive a ", "sub-class", nullptr);
    }
    int result;
    if (isEmptyWord(argsWord(objc, objv)) && isEmptyWord(bodyWord(objc, objv))) {
        removeProcAssertions(cl->opt != nullptr ? cl->opt->assertions : nullptr, name);
        removeNonposArgs(cl->nonposArgsTable, name);
        if (cl->nsPtr == nullptr || deleteMethodCommand(interp, cl->nsPtr, name) == -1) {
            return SefraVarErrMsg(interp, className, " cannot delete instproc: '", name,
                                  "' of class ", className, nullptr);
        }
        result = TCL_OK;
    } else {
        if (checkMethodName(interp, name) != TCL_OK) {
            return TCL_ERROR;
        }
        if (cl->nsPtr == nullptr) {
            return SefraVarErrMsg(interp, "cannot define method '", name, "': class ", className,
                                  " has no class namespace", nullptr);
        }
        SefraAssertionStore *store =
            objc >= 6 ? definitionStore(objc, &requireClassOptions(cl)->assertions) : nullptr;
        result = buildProcedure(interp, cl->nsPtr, store, &cl->nonposArgsTable, objc, objv, obj);
    }
    // The instproc may be a filter of the instances of cl and its subclasses.
    invalidateFilterOrders(interp, cl);
    return result;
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
