// evaluate.h --
//
// Evaluation with Tcl's own built-in commands, whatever a script has
// redefined them to: guards and assertions go through the saved "expr",
// class default values through the saved "subst". The procedures are
// saved at load (shadow.h) in the runtime state's shadowedCmds.

#ifndef SEFRA_EVALUATE_H
#define SEFRA_EVALUATE_H

#include "sefraInt.h"

// Calls Tcl's own command of that global name (kGnExpr .. kGnSubst) with
// objv[1..objc-1]; objv[0] is not read. The commands must be saved.
int SefraCallTclCommand(Tcl_Interp *interp, GlobalName name, int objc, Tcl_Obj *const objv[]);

// Evaluates condition with Tcl's own expr: TCL_OK when it holds,
// SEFRA_CHECK_FAILED when it does not, TCL_ERROR (Tcl's message in the
// result) when it fails or is no boolean.
int evalCondition(Tcl_Interp *interp, Tcl_Obj *condition);

#endif  // SEFRA_EVALUATE_H
