// library.cpp --
//
// The evaluation of the embedded library scripts, the lazily evaluated
// ones, and the one piece of native introspection the serializer needs:
// the command an alias method calls.

#include "library.h"

#include <cstring>

#include "alias.h"
#include "tclAdapter.h"

int evalLibraryScripts(Tcl_Interp *interp, const SefraScript *scripts) {
    for (const SefraScript *script = scripts; script->text != nullptr; script++) {
        // Each script counts its lines from 1, so the error line of the
        // command that failed is the line in its file.
        int code = Tcl_EvalEx(interp, script->text, -1, TCL_EVAL_GLOBAL);
        if (code == TCL_ERROR) {
            Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf("\n    (file \"%s\" line %d)",
                                                           script->file, Tcl_GetErrorLine(interp)));
        }
        if (code != TCL_OK) {
            return code;
        }
    }
    return TCL_OK;
}

int libraryCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::__library name");
    }
    static const char *const names[] = {"serialize", "diagram", nullptr};
    static const SefraScript *const scripts[] = {sefraSerializeScripts, sefraDiagramScripts};
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[1], names, "library", 0, &index) != TCL_OK) {
        return TCL_ERROR;
    }
    return evalLibraryScripts(interp, scripts[index]);
}

// An alias with a record knows the command it calls. One without a record
// shares the aliased command's procedure and client data (null or 1), so
// it is told by comparing them with the candidates, taken in the order
// given. The result is {fullName objscope}, or empty when the command is
// no alias that can be told.
int aliasInfoCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::__aliasinfo command ?candidate ...?");
    }
    Tcl_Command method = Tcl_GetCommandFromObj(interp, objv[1]);
    if (method == nullptr) {
        return SefraVarErrMsg(interp, "cannot lookup command '", Tcl_GetString(objv[1]), "'",
                              nullptr);
    }
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(method);
    ClientData cd = tcla::cmdObjClientData(method);
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    if (proc == aliasMethodProc) {
        SefraAliasRecord *record = static_cast<SefraAliasRecord *>(cd);
        if (!tcla::cmdIsDeleted(record->aliasedCmd)) {
            Tcl_Obj *name = Tcl_NewObj();
            Tcl_GetCommandFullName(interp, record->aliasedCmd, name);
            Tcl_ListObjAppendElement(interp, result, name);
            Tcl_ListObjAppendElement(interp, result, Tcl_NewBooleanObj(record->objscope));
        }
    } else if (proc != nullptr && (cd == nullptr || cd == kReceiverClientData)) {
        for (int i = 2; i < objc; i++) {
            Tcl_Command candidate = Tcl_FindCommand(interp, Tcl_GetString(objv[i]), nullptr, 0);
            if (candidate == nullptr || candidate == method ||
                tcla::cmdObjProc(candidate) != proc || tcla::cmdObjClientData(candidate) != cd) {
                continue;
            }
            Tcl_Obj *name = Tcl_NewObj();
            Tcl_GetCommandFullName(interp, candidate, name);
            Tcl_ListObjAppendElement(interp, result, name);
            Tcl_ListObjAppendElement(interp, result, Tcl_NewBooleanObj(0));
            break;
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}
