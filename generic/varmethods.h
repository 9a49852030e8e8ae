// varmethods.h --
//
// The object methods that deal with variables and evaluation levels:
// waiting for an instance variable, tying an object's life to a variable
// of its caller, generated names, and upvar and uplevel seen from the
// method's caller rather than from Tcl's level 1.

#ifndef SEFRA_VARMETHODS_H
#define SEFRA_VARMETHODS_H

#include "sefraInt.h"

// The next name for base from obj's counters: a new value with one
// reference for the caller, or NULL when a format in base failed.
Tcl_Obj *autonameValue(Tcl_Interp *interp, Tcl_Obj *base, SefraObject *obj, bool instance,
                       bool reset);

// The unset trace of a volatile object's variable; client data is the
// object's cmdName, on which the trace holds one reference.
char *volatileTraceProc(ClientData cd, Tcl_Interp *interp, const char *name1, const char *name2,
                        int flags);

// Unsets the variable that carries obj's volatile trace, looked for in
// the current variable frame and its callers down to the global one.
// Returns false when no such frame holds it; else *result is the code.
bool unsetVolatileVariable(Tcl_Interp *interp, SefraObject *obj, int *result);

// Native methods.
int vwaitMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int volatileMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// Also the message for an option other than -instance or -reset.
inline constexpr const char *kAutonameUsage = "autoname [-instance | -reset] name";
int autonameMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int upvarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int uplevelMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// "instvar ?vars?": links instance variables into the calling method.
int instvarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_VARMETHODS_H
