// alias.cpp --
//
// An alias of a command without client data simply shares the command's
// procedure: the fast case, and the one of every native method. Any other
// alias goes through a record that holds the aliased command, so that a
// deleted command is reported instead of being called with freed client
// data, and a command that has no object procedure (it runs only on
// Tcl's non-recursive engine) is evaluated by name instead.

#include "alias.h"

#include <cstring>

#include "callstack.h"
#include "memory.h"
#include "objects.h"
#include "procs.h"
#include "records.h"
#include "tclAdapter.h"
#include "vars.h"

namespace {

constexpr const char *kAliasUsage =
    "<class>|<obj> <methodName> ?-objscope? ?-per-object? <cmdName>";

// Calls the aliased command with the words as given (objv[0] is the
// method name as called).
int callAliased(SefraAliasRecord *record, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (record->aliasedProc != nullptr) {
        return record->aliasedProc(record->aliasedClientData, interp, objc, objv);
    }
    Tcl_Obj *name = Tcl_NewObj();
    Tcl_IncrRefCount(name);
    Tcl_GetCommandFullName(interp, record->aliasedCmd, name);
    ArgVector words(objc);
    words[0] = name;
    for (int i = 1; i < objc; i++) {
        words[i] = objv[i];
    }
    int result = Tcl_EvalObjv(interp, objc, words.data(), 0);
    Tcl_DecrRefCount(name);
    return result;
}

// Called as a method, the receiver is the object of the entry that
// dispatch pushed for this very command; called as a plain command, the
// object the alias was defined on.
SefraObject *aliasReceiver(Tcl_Interp *interp, SefraAliasRecord *record) {
    SefraObject *self = callStackMethodSelf(runtimeState(interp), record->methodCmd);
    return self != nullptr ? self : record->owner;
}

}  // namespace

// Pops the object frame of an -objscope alias once the aliased command
// is over. data: the object (held), the frame (allocated here), whether
// it is a procedure frame.
static int objscopeDone(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *obj = static_cast<SefraObject *>(data[0]);
    Tcl_CallFrame *frame = static_cast<Tcl_CallFrame *>(data[1]);
    popObjectFrame(interp, obj, frame, data[2] != nullptr);
    sefraFree(frame);
    releaseObjectRecord(obj);
    return result;
}

void pushObjectFrameNR(Tcl_Interp *interp, SefraObject *obj) {
    // The frame must live until the command is over, past the caller.
    Tcl_CallFrame *frame = static_cast<Tcl_CallFrame *>(sefraAllocRaw(sizeof(Tcl_CallFrame)));
    bool fake = pushObjectFrame(interp, obj, frame);
    obj->refCount++;
    Tcl_NRAddCallback(interp, objscopeDone, obj, frame,
                      fake ? reinterpret_cast<ClientData>(1) : nullptr, nullptr);
}

int aliasMethodNR(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraAliasRecord *record = static_cast<SefraAliasRecord *>(cd);
    if (tcla::cmdIsDeleted(record->aliasedCmd)) {
        return SefraVarErrMsg(interp, "cannot lookup command '",
                              Tcl_GetString(record->aliasedName), "'", nullptr);
    }
    if (!record->objscope) {
        return tcla::nrEvalCommand(interp, record->aliasedCmd, objc, objv);
    }
    SefraObject *obj = aliasReceiver(interp, record);
    if (obj->teardown == nullptr) {
        return SefraVarErrMsg(interp, "cannot call '", Tcl_GetString(objv[0]),
                              "': its object is being destroyed", nullptr);
    }
    pushObjectFrameNR(interp, obj);
    return tcla::nrEvalCommand(interp, record->aliasedCmd, objc, objv);
}

int aliasMethodProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraAliasRecord *record = static_cast<SefraAliasRecord *>(cd);
    if (tcla::cmdIsDeleted(record->aliasedCmd)) {
        return SefraVarErrMsg(interp, "cannot lookup command '",
                              Tcl_GetString(record->aliasedName), "'", nullptr);
    }
    if (!record->objscope) {
        return callAliased(record, interp, objc, objv);
    }
    // The record is not read after the call: the aliased command may
    // delete the alias.
    SefraObject *obj = aliasReceiver(interp, record);
    if (obj->teardown == nullptr) {
        return SefraVarErrMsg(interp, "cannot call '", Tcl_GetString(objv[0]),
                              "': its object is being destroyed", nullptr);
    }
    ObjectFrame frame(interp, obj);
    return callAliased(record, interp, objc, objv);
}

void freeAliasRecord(ClientData cd) {
    SefraAliasRecord *record = static_cast<SefraAliasRecord *>(cd);
    tcla::cmdRelease(record->aliasedCmd);
    Tcl_DecrRefCount(record->aliasedName);
    releaseObjectRecord(record->owner);
    sefraFree(record);
}

// ::sefra::alias: makes cmdName a method of a class (its instances) or,
// with -per-object, of an object. A plain alias shares the command's
// procedure and client data; others get a record (SefraAliasRecord).
int aliasCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 4 || objc > 6) {
        return SefraObjErrArgCnt(interp, objv[0], kAliasUsage);
    }
    SefraClass *cl = nullptr;
    SefraObject *obj = nullptr;
    if (classFromValue(interp, objv[1], &cl, true) != TCL_OK || cl == nullptr) {
        cl = nullptr;
        if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
            return SefraObjErrType(interp, objv[1], "Class|Object");
        }
    }
    const char *methodName = Tcl_GetString(objv[2]);
    bool objscope = false;
    int i = 3;
    for (int options = 0; options < 2 && i < objc; options++, i++) {
        const char *word = Tcl_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        if (std::strcmp(word, "-objscope") == 0) {
            objscope = true;
        } else if (std::strcmp(word, "-per-object") == 0) {
            if (cl != nullptr) {
                obj = &cl->object;
                cl = nullptr;
            }
        } else {
            return SefraErrBadVal(interp, "::sefra::alias", "option -objscope or -per-object", word);
        }
    }
    if (i >= objc) {
        return SefraObjErrArgCnt(interp, objv[0], kAliasUsage);
    }
    Tcl_Obj *cmdName = objv[i++];
    Tcl_Command aliased = Tcl_GetCommandFromObj(interp, cmdName);
    if (aliased == nullptr) {
        return SefraVarErrMsg(interp, "cannot lookup command '", Tcl_GetString(cmdName), "'",
                              nullptr);
    }
    if (i < objc) {
        return SefraVarErrMsg(interp, "invalid argument '", Tcl_GetString(objv[i]), "'", nullptr);
    }

    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(aliased);
    ClientData aliasedCd = tcla::cmdObjClientData(aliased);
    SefraObject *owner = cl != nullptr ? &cl->object : obj;
    Tcl_Command method;
    if (!objscope && proc != nullptr &&
        (aliasedCd == nullptr || aliasedCd == kReceiverClientData)) {
        method = cl != nullptr ? addClassMethod(interp, cl, methodName, proc, aliasedCd, nullptr)
                               : addObjectMethod(interp, obj, methodName, proc, aliasedCd, nullptr);
        if (method == nullptr) {
            return TCL_ERROR;
        }
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    SefraAliasRecord *record = sefraNew<SefraAliasRecord>();
    record->aliasedProc = proc;
    record->aliasedClientData = aliasedCd;
    record->aliasedCmd = aliased;
    tcla::cmdHold(aliased);
    record->aliasedName = cmdName;
    Tcl_IncrRefCount(cmdName);
    record->owner = owner;
    owner->refCount++;
    record->objscope = objscope;
    method = cl != nullptr
                 ? addClassMethod(interp, cl, methodName, aliasMethodProc, record, freeAliasRecord)
                 : addObjectMethod(interp, obj, methodName, aliasMethodProc, record, freeAliasRecord);
    if (method == nullptr) {
        freeAliasRecord(record);
        return TCL_ERROR;
    }
    record->methodCmd = method;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Parameter commands.

int parametercmdMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    if (addObjectMethod(interp, obj, Tcl_GetString(objv[1]), parameterCmdProc, nullptr,
                        nullptr) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int instparametercmdMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    if (addClassMethod(interp, asClass(obj), Tcl_GetString(objv[1]), parameterCmdProc, nullptr,
                       nullptr) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int parameterCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr) {
        return SefraObjErrType(interp, objv[0], "Object");
    }
    if (objc > 2) {
        // The usage names the accessor as called, without namespace.
        const char *name = Tcl_GetString(objv[0]);
        for (const char *p = name; *p != '\0'; p++) {
            if (p[0] == ':' && p[1] == ':') {
                name = p + 2;
            }
        }
        Tcl_Obj *usage = Tcl_ObjPrintf("%s ?value?", name);
        Tcl_IncrRefCount(usage);
        int result = SefraObjErrArgCnt(interp, obj->cmdName, Tcl_GetString(usage));
        Tcl_DecrRefCount(usage);
        return result;
    }
    return setInstVar(interp, obj, objv[0], objc == 2 ? objv[1] : nullptr);
}
