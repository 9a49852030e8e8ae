// evaluate.cpp --
//
// Calls of the saved built-in commands. The table is filled and emptied
// by shadow.cpp; this file only reads it.

#include "evaluate.h"

#include "memory.h"

int SefraCallTclCommand(Tcl_Interp *interp, GlobalName name, int objc, Tcl_Obj *const objv[]) {
    SefraRuntimeState *rst = runtimeState(interp);
    const SefraShadowedCommand &entry = rst->shadowedCmds->cmds[name - kGnExpr];
    ArgVector call(objc);
    call[0] = globalName(rst, name);
    for (int i = 1; i < objc; i++) {
        call[i] = objv[i];
    }
    return entry.proc(entry.clientData, interp, objc, call.data());
}

int evalCondition(Tcl_Interp *interp, Tcl_Obj *condition) {
    Tcl_Obj *call[2] = {nullptr, condition};
    int result = SefraCallTclCommand(interp, kGnExpr, 2, call);
    if (result == TCL_OK) {
        int holds;
        if (Tcl_GetBooleanFromObj(interp, Tcl_GetObjResult(interp), &holds) != TCL_OK) {
            result = TCL_ERROR;
        } else if (!holds) {
            result = SEFRA_CHECK_FAILED;
        }
    }
    return result;
}
