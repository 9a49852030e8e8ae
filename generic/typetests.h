// typetests.h --
//
// The native type-test methods of ::sefra::Object.

#ifndef SEFRA_TYPETESTS_H
#define SEFRA_TYPETESTS_H

#include "sefraInt.h"

// Answers are left in the interpreter's result as 0 or 1. Without an argument, isclass and
// ismetaclass test obj itself; the other three read objv[1] whatever objc says, so it must be
// present.
int isclassMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int isobjectMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int ismetaclassMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int istypeMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int ismixinMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_TYPETESTS_H
