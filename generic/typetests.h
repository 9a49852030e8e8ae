// typetests.h --
//
// The native type-test methods of ::sefra::Object.

#ifndef SEFRA_TYPETESTS_H
#define SEFRA_TYPETESTS_H

#include "sefraInt.h"

int isclassMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int isobjectMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int ismetaclassMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int istypeMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int ismixinMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_TYPETESTS_H
