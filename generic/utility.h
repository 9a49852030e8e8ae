// utility.h --
//
// Small commands of ::sefra: run-time switches, interpreters with the
// package loaded, and name qualification.

#ifndef SEFRA_UTILITY_H
#define SEFRA_UTILITY_H

#include "sefraInt.h"

int configureCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int interpCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int qualifyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_UTILITY_H
