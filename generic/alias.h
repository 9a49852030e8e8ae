// alias.h --
//
// Methods made of existing commands: ::sefra::alias, which installs a
// Tcl command as a method (optionally running in the object's variable
// scope), and the setter methods of parametercmd and instparametercmd.

#ifndef SEFRA_ALIAS_H
#define SEFRA_ALIAS_H

#include "sefraInt.h"

// Client data of an alias that cannot simply share the aliased command's
// procedure and client data: one with "-objscope", or one whose aliased
// command has client data that dies with it, or no object procedure.
struct SefraAliasRecord {
    Tcl_ObjCmdProc *aliasedProc;  // the aliased command's objProc, or NULL
                                  // when it runs only on Tcl's NR engine
    ClientData aliasedClientData; // borrowed: valid while aliasedCmd lives
    Tcl_Command aliasedCmd;       // strong (Command refCount): tells when
                                  // the aliased command was deleted
    Tcl_Obj *aliasedName;         // strong: the name given, for messages
    Tcl_Command methodCmd;        // weak: the method's own command, only
                                  // compared with call-stack entries
    SefraObject *owner;           // strong (record refCount): the class or
                                  // object the alias was defined on
    bool objscope;                // run in the object's variable scope
};

// ::sefra::alias class-or-object methodName ?-objscope? ?-per-object? cmdName
int aliasCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int aliasMethodProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// The same on the non-recursive engine (dispatch calls it): the aliased
// command may yield or tailcall; with -objscope the object's frame stays
// pushed until it is over. objv must outlive the call.
int aliasMethodNR(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
void freeAliasRecord(ClientData cd);

// Pushes obj's variable frame (as ObjectFrame does) until the command the
// caller starts next on the non-recursive engine is over.
void pushObjectFrameNR(Tcl_Interp *interp, SefraObject *obj);

// The native methods "parametercmd" (object) and "instparametercmd" (class).
int parametercmdMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instparametercmdMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// The setter they install: reads or writes the instance variable named
// like the method as called.
int parameterCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_ALIAS_H
