// guards.h --
//
// The guard methods of objects and classes, and the guard listings of
// info.

#ifndef SEFRA_GUARDS_H
#define SEFRA_GUARDS_H

#include "sefraInt.h"

// The guard of the registration named name as the interpreter result.
int guardInfo(Tcl_Interp *interp, SefraCommandList *list, const char *name);
int filterguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int mixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instfilterguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instmixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_GUARDS_H
