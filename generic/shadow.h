// shadow.h --
//
// Tcl commands the system takes over ("info body", "rename"), and the
// saving of the built-in "expr" and "subst" that evaluate.h calls.

#ifndef SEFRA_SHADOW_H
#define SEFRA_SHADOW_H

#include "sefraInt.h"

// mode 1 installs (and saves the built-ins), mode 0 removes.
int SefraShadowTclCommands(Tcl_Interp *interp, int mode);

int Sefra_InfoObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int Sefra_RenameObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_SHADOW_H
