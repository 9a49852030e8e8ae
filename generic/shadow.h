// shadow.h --
//
// Tcl commands the system takes over ("info body", "rename") and the
// built-in "expr" and "subst", kept callable whatever a script redefines.

#ifndef SEFRA_SHADOW_H
#define SEFRA_SHADOW_H

#include "sefraInt.h"

struct SefraShadowTable {
    // Indexed by global name minus kGnExpr: expr, info, rename, subst.
    SefraShadowedCommand cmds[4];
    // On Tcl 8.6 "info" is an ensemble whose "body" subcommand is a command
    // of its own, reached also by compiled code; that command is the one
    // replaced, and both tokens are held so that unloading restores the
    // very commands that were replaced, whatever they are called by then.
    Tcl_Command infoBodyToken;         // strong (Command refCount)
    SefraShadowedCommand infoBody;     // Tcl's "info body"
    Tcl_Command renameToken;           // strong (Command refCount)
};

// mode 1 installs, mode 0 removes.
int SefraShadowTclCommands(Tcl_Interp *interp, int mode);
// Calls Tcl's own command of that global name (kGnExpr .. kGnSubst).
int SefraCallTclCommand(Tcl_Interp *interp, GlobalName name, int objc, Tcl_Obj *const objv[]);

int Sefra_InfoObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int Sefra_RenameObjCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_SHADOW_H
