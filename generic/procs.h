// procs.h --
//
// Methods written in Tcl: "proc" (in the object's namespace) and
// "instproc" (in the class namespace), the procedure builder they share,
// and the registration of native commands as methods.

#ifndef SEFRA_PROCS_H
#define SEFRA_PROCS_H

#include "sefraInt.h"

// The start of every method body the system gives to Tcl. It ends in a
// semicolon, not a newline, so that the body's own lines keep their
// numbers in error traces and "info frame".
constexpr const char kInitProcNSPrefix[] = "::sefra::initProcNS;";
// The prefix's length at the start of body, or 0 without one. The form
// ending in a newline (older bodies, hand-written procs) counts as well.
size_t initProcNSPrefixLength(const char *body);
// The body after both prefixes (the non-positional one, nonpos.h, too).
const char *stripBodyPrefixes(const char *body);

int procMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instprocMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// Deletes the command name of ns: Tcl's result, or -1 when there is none.
int deleteMethodCommand(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name);

// Gives obj its namespace, with the object-variable resolver; TCL_ERROR
// with a message when the namespace cannot be made.
int requireMethodNamespace(Tcl_Interp *interp, SefraObject *obj);
// Install a native method, replacing one of the same name; the command,
// or NULL with a message. SefraAddPMethod and SefraAddIMethod wrap them.
Tcl_Command addObjectMethod(Tcl_Interp *interp, SefraObject *obj, const char *name,
                            Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *deleteProc);
Tcl_Command addClassMethod(Tcl_Interp *interp, SefraClass *cl, const char *name,
                           Tcl_ObjCmdProc *proc, ClientData cd, Tcl_CmdDeleteProc *deleteProc);

#endif  // SEFRA_PROCS_H
