// selfnext.h --
//
// A running method's access to its context: ::sefra::self, the method
// chain through ::sefra::next and the object method "__next", and calls
// on the current object through ::sefra::my.

#ifndef SEFRA_SELFNEXT_H
#define SEFRA_SELFNEXT_H

#include "sefraInt.h"

int selfCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int nextNRCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int myCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int myNRCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// An import of my, next or self (namespace import ::sefra::*) would cost
// a second evaluation level and a second dispatch on every call: the
// imports made since the last look are pointed at the commands' own
// procedures. The commands ignore their client data, so the imports keep
// theirs. remember takes the three commands at start-up, forget gives
// them back.
enum { kContextMy = 0, kContextNext = 1, kContextSelf = 2 };
void rememberContextCommands(Tcl_Interp *interp, SefraRuntimeState *rst);
void forgetContextCommands(SefraRuntimeState *rst);
void shortenContextImports(SefraRuntimeState *rst, int which);

// The object method "__next".
int nextMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// Runs the next method after (cl, methodName) for obj and completes it
// before returning; objv[0] is the method name word.
int nextInvoke(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl, const char *methodName,
               int objc, Tcl_Obj *const objv[], bool useCallStackArgs);

// {owner, kind, name}: how a method is described in introspection.
Tcl_Obj *procQualifier(Tcl_Interp *interp, const char *name, SefraObject *obj, SefraClass *cl,
                       Tcl_Command cmd);

// The activation that called the running method, past next calls and
// inactive interceptors, as "self callingobject" sees it; NULL if none.
SefraCallStackEntry *callingMethodEntry(SefraRuntimeState *rst);
// What "self callinglevel" answers: "#" and the level of the calling
// method's frame, or 1. A new value (refCount 0).
Tcl_Obj *callingLevel(Tcl_Interp *interp);

#endif  // SEFRA_SELFNEXT_H
