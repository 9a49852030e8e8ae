// diagnostics.h --
//
// Developers' aids written to standard error: dumps of Tcl's frames and
// of the call stack, and deprecation notices.

#ifndef SEFRA_DIAGNOSTICS_H
#define SEFRA_DIAGNOSTICS_H

#include "sefraInt.h"

int deprecatedCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_DIAGNOSTICS_H
