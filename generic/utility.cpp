// utility.cpp --
//
// ::sefra::configure, ::sefra::interp and ::sefra::__qualify.

#include "utility.h"

#include <cstring>

#include "memory.h"
#include "objects.h"

// Each command checks its word count, then answers through the interpreter's result. The switches
// live in the runtime state of the calling interpreter, where configure reads or sets them. The
// interp command forwards its words to Tcl and does more only after a successful "create", when it
// initializes the new interpreter.
int configureCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 3) {
        return SefraObjErrArgCnt(interp, objv[0], "::sefra::configure filter|softrecreate ?on|off?");
    }
    static const char *const options[] = {"filter", "softrecreate", nullptr};
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != TCL_OK) {
        return TCL_ERROR;
    }
    // Parsed before the runtime state is touched, so a bad boolean leaves both switches as they
    // were.
    int value = 0;
    if (objc == 3 && Tcl_GetBooleanFromObj(interp, objv[2], &value) != TCL_OK) {
        return TCL_ERROR;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    int *option = index == 0 ? &rst->doFilters : &rst->doSoftrecreate;
    // Taken before the store below, so the caller gets the previous setting: with doFilters at 1,
    // "filter off" returns 1 and leaves 0.
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(*option));
    if (objc == 3) {
        *option = value;
    }
    return TCL_OK;
}

// ::sefra::interp: Tcl's interp command, with the package loaded into
// each interpreter it creates.
int interpCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::interp name ?args?");
    }
    SefraRuntimeState *rst = runtimeState(interp);
    ArgVector call(objc);
    call[0] = globalName(rst, kGnInterp);
    for (int i = 1; i < objc; i++) {
        call[i] = objv[i];
    }
    if (Tcl_EvalObjv(interp, objc, call.data(), 0) != TCL_OK) {
        return TCL_ERROR;
    }
    if (std::strcmp(Tcl_GetString(objv[1]), "create") != 0) {
        return TCL_OK;
    }
    // Without a name, Tcl chose one and returned it.
    Tcl_Obj *path = objc > 2 ? objv[2] : Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(path);
    Tcl_Interp *slave = Tcl_GetSlave(interp, Tcl_GetString(path));
    Tcl_DecrRefCount(path);
    if (slave == nullptr) {
        return SefraVarErrMsg(interp, "Creation of slave interpreter failed", nullptr);
    }
    // Held across Sefra_Init so that the result of "create" can be put back afterwards, whatever
    // the initialization does to it.
    Tcl_Obj *name = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(name);
    int result = Sefra_Init(slave);
    if (result == TCL_OK) {
        Tcl_SetObjResult(interp, name);
    }
    Tcl_DecrRefCount(name);
    // Any code other than TCL_OK reaches the caller as TCL_ERROR.
    return result == TCL_OK ? TCL_OK : TCL_ERROR;
}

int qualifyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        return SefraVarErrMsg(interp, "wrong # of args for __qualify", nullptr);
    }
    const char *name = Tcl_GetString(objv[1]);
    // A name such as "::a" comes back as the same value; "a" is qualified against the calling
    // namespace.
    if (name[0] == ':' && name[1] == ':') {
        Tcl_SetObjResult(interp, objv[1]);
    } else {
        Tcl_SetObjResult(interp, qualifyName(interp, name, callingNamespace(interp)));
    }
    return TCL_OK;
}
