// api.cpp --
//
// The exported functions for native extensions that add and remove
// methods and attach client data. Per-object methods live in the
// object's namespace, instance methods in the class namespace.

#include "memory.h"
#include "namespaces.h"
#include "records.h"
#include "tclAdapter.h"

namespace {

void createMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name,
                         Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *dp) {
    Tcl_DString fullName;
    Tcl_DStringInit(&fullName);
    Tcl_DStringAppend(&fullName, ns->fullName, -1);
    Tcl_DStringAppend(&fullName, "::", 2);
    Tcl_DStringAppend(&fullName, name, -1);
    Tcl_CreateObjCommand(interp, Tcl_DStringValue(&fullName), proc, cd, dp);
    Tcl_DStringFree(&fullName);
}

void deleteMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name) {
    Tcl_Command cmd = tcla::nsFindCommand(ns, name);
    if (cmd == nullptr) {
        return;
    }
    // Running activations hold the command only weakly.
    SefraRuntimeState *rst = runtimeState(interp);
    for (SefraCallStackEntry *e = rst->callStackTop; e > rst->callStack; e--) {
        if (e->cmdPtr == cmd) {
            e->cmdPtr = nullptr;
        }
    }
    Tcl_DeleteCommandFromToken(interp, cmd);
}

}  // namespace

extern "C" {

void SefraAddPMethod(Tcl_Interp *interp, SefraObject *obj, const char *nm, Tcl_ObjCmdProc *proc,
                     ClientData cd, Tcl_CmdDeleteProc *dp) {
    if (obj == nullptr || nm == nullptr || proc == nullptr) {
        return;
    }
    if (requireObjNamespace(interp, obj) == TCL_OK) {
        createMethodCommand(interp, obj->nsPtr, nm, proc, cd, dp);
    }
}

void SefraAddIMethod(Tcl_Interp *interp, SefraClass *cl, const char *nm, Tcl_ObjCmdProc *proc,
                     ClientData cd, Tcl_CmdDeleteProc *dp) {
    // A class whose namespace a script deleted takes no methods.
    if (cl == nullptr || nm == nullptr || proc == nullptr || cl->nsPtr == nullptr) {
        return;
    }
    createMethodCommand(interp, cl->nsPtr, nm, proc, cd, dp);
}

void SefraRemovePMethod(Tcl_Interp *interp, SefraObject *obj, const char *nm) {
    if (obj != nullptr && nm != nullptr && obj->nsPtr != nullptr) {
        deleteMethodCommand(interp, obj->nsPtr, nm);
    }
}

void SefraRemoveIMethod(Tcl_Interp *interp, SefraClass *cl, const char *nm) {
    if (cl != nullptr && nm != nullptr && cl->nsPtr != nullptr) {
        deleteMethodCommand(interp, cl->nsPtr, nm);
    }
}

void SefraSetObjClientData(SefraObject *obj, ClientData data) {
    if (obj != nullptr) {
        requireObjectOptions(obj)->clientData = data;
    }
}

ClientData SefraGetObjClientData(SefraObject *obj) {
    return (obj != nullptr && obj->opt != nullptr) ? obj->opt->clientData : nullptr;
}

void SefraSetClassClientData(SefraClass *cl, ClientData data) {
    if (cl != nullptr) {
        requireClassOptions(cl)->clientData = data;
    }
}

ClientData SefraGetClassClientData(SefraClass *cl) {
    return (cl != nullptr && cl->opt != nullptr) ? cl->opt->clientData : nullptr;
}

}  // extern "C"
