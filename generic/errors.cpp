// errors.cpp --
//
// The fixed shapes of every error message. Each function sets the result
// (or adds to the error trace) and returns TCL_ERROR, so callers can write
// "return SefraObjErrArgCnt(...)".

#include <cstdarg>
#include <cstdio>

#include "sefraInt.h"

extern "C" {

// Text marked TCL_STATIC or TCL_VOLATILE is copied into a new object, so msg need only last until
// the return. With any other type Tcl takes the string over and releases it through type, so the
// caller must not use or free it afterwards.
int SefraErrMsg(Tcl_Interp *interp, const char *msg, Tcl_FreeProc *type) {
    if (type == TCL_STATIC || type == TCL_VOLATILE) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(msg, -1));
    } else {
        // The caller hands the string over to be freed, so it was never
        // constant.
        Tcl_SetResult(interp, const_cast<char *>(msg), type);
    }
    return TCL_ERROR;
}

// Joins the pieces with nothing between them. Each must be a const char * and the last argument a
// null pointer, the only thing that stops the loop; a null piece in the middle would cut the
// message short.
int SefraVarErrMsg(Tcl_Interp *interp, ...) {
    va_list ap;
    va_start(ap, interp);
    // The reset leaves an empty, unshared result object, which the appends below need because they
    // change it in place.
    Tcl_ResetResult(interp);
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    for (const char *piece; (piece = va_arg(ap, const char *)) != nullptr;) {
        Tcl_AppendToObj(result, piece, -1);
    }
    va_end(ap);
    return TCL_ERROR;
}

// Adds to the error trace and leaves the message itself alone. Object ::o, class ::C and procName
// foo give the line "::o ::C->foo"; without a class it is "::o->foo".
int SefraErrInProc(Tcl_Interp *interp, Tcl_Obj *objName, Tcl_Obj *clName, const char *procName) {
    Tcl_Obj *line = Tcl_NewStringObj("\n    ", -1);
    Tcl_IncrRefCount(line);
    Tcl_AppendObjToObj(line, objName);
    if (clName != nullptr) {
        Tcl_AppendToObj(line, " ", 1);
        Tcl_AppendObjToObj(line, clName);
    }
    Tcl_AppendStringsToObj(line, "->", procName, nullptr);
    Tcl_AddErrorInfo(interp, Tcl_GetString(line));
    Tcl_DecrRefCount(line);
    return TCL_ERROR;
}

// Both cmdName and arglist may be null. With "set" and "x y" the message ends in "{set x y}".
int SefraObjErrArgCnt(Tcl_Interp *interp, Tcl_Obj *cmdName, const char *arglist) {
    Tcl_ResetResult(interp);
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    Tcl_AppendToObj(result, "wrong # args: should be {", -1);
    if (cmdName != nullptr) {
        Tcl_AppendObjToObj(result, cmdName);
        Tcl_AppendToObj(result, " ", 1);
    }
    if (arglist != nullptr) {
        Tcl_AppendToObj(result, arglist, -1);
    }
    Tcl_AppendToObj(result, "}", 1);
    return TCL_ERROR;
}

int SefraErrBadVal(Tcl_Interp *interp, const char *context, const char *expected,
                   const char *value) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, context, ": expected ", expected, " but got '", value, "'",
                     nullptr);
    return TCL_ERROR;
}

int SefraErrBadVal_(Tcl_Interp *interp, const char *expected, const char *value) {
    std::fputs("Deprecated call, recompile your program with sefra 1.5 or newer\n", stderr);
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, ": expected ", expected, " but got '", value, "'", nullptr);
    return TCL_ERROR;
}

int SefraObjErrType(Tcl_Interp *interp, Tcl_Obj *nm, const char *wrongType) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "'", Tcl_GetString(nm), "' method should be called on '", wrongType,
                     "'", nullptr);
    return TCL_ERROR;
}

}  // extern "C"
