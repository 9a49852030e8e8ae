// nscopy.h --
//
// Copying the commands and the variables of one namespace into another:
// the native part of copying and moving objects.

#ifndef SEFRA_NSCOPY_H
#define SEFRA_NSCOPY_H

#include "sefraInt.h"

// ::sefra::namespace_copycmds fromNs toNs
int namespaceCopyCmdsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// ::sefra::namespace_copyvars fromNs toNs
int namespaceCopyVarsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_NSCOPY_H
