// dispatch.h --
//
// Method dispatch: finding the command that implements a method along
// the precedence order, invoking it with a call-stack entry, and the
// unknown protocol.

#ifndef SEFRA_DISPATCH_H
#define SEFRA_DISPATCH_H

#include "sefraInt.h"

struct SefraCallChain;

// objv[0] names the object (for messages), objv[1] is the method; objc >= 2.
// The call is complete when this returns.
int dispatchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                   int flags);
// The same on Tcl's non-recursive engine: a method body may still be
// scheduled when this returns, so objv must outlive the command (as a
// command's own objv does).
int dispatchMethodNR(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                     int flags);
// The same with the interpreter's state, whose active stack is that of
// the running environment (runtimeState).
int dispatchMethodNRIn(SefraRuntimeState *rst, SefraObject *obj, Tcl_Interp *interp, int objc,
                       Tcl_Obj *const objv[], int flags);
// The object command on Tcl's non-recursive engine: what script calls of
// an object reach (objects.h has the one for C callers).
int objectNRCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// Runs cmd as method methodName of obj; objv[0] is the method name.
int invokeMethod(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                 Tcl_Command cmd, SefraObject *obj, SefraClass *cl, const char *methodName,
                 uint16_t frameType);

// What a next call holds while the method it calls runs; the method's
// entry keeps it, and its end gives it back (finishNextCall).
struct NextCallHold {
    SefraCallStackEntry *caller;  // weak: the entry whose next calls
    Tcl_Obj **vector;             // strong, or NULL
    int count;
    Tcl_Obj *name;                // a reference
    SefraCallChain *chain;        // strong (a refCount), or NULL: the cached
                                  // chain the method was found in
    int chainStep;                // its step there
};
// Restores the calling entry (next is over) and gives back what was held.
void finishNextCall(SefraCallStackEntry *caller, Tcl_Obj **vector, int count, Tcl_Obj *name,
                    SefraCallChain *chain);

// A bare next from e (the top entry, a procedure's) that runs step of
// chain, a procedure, under name (the method's, or at the end of a filter
// chain the intercepted one's): started as startMethodNR would, with e's
// own arguments; *result is the start's code. False when this short way
// does not apply (nothing was changed).
bool startNextStepNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *e,
                     SefraCallChain *chain, int step, Tcl_Obj *name, int *result);

// The same from e, a filter, at the end of its chain.
bool startNextStepInFilterNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *e,
                             SefraCallChain *chain, int step, Tcl_Obj *name, int *result);
// The same for a bare next from e, a filter, that runs filter (found by
// the filter search, whose owner class is cl) under its name.
bool startNextFilterNR(SefraRuntimeState *rst, Tcl_Interp *interp, SefraCallStackEntry *e,
                       Tcl_Command filter, SefraClass *cl, Tcl_Obj *name, int *result);

// Starts cmd as method methodName of obj on the non-recursive engine,
// with a call-stack entry when the command has client data; objv[0] is
// the method name word and must outlive the call, as must name. The
// entry shares the interceptor frames given (those of the calling next).
int startMethodNR(SefraRuntimeState *rst, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                  SefraObject *obj, Tcl_Command cmd, SefraClass *cl, uint16_t frameType,
                  const NextCallHold &next, SefraFilterStackFrame *filterFrame,
                  SefraMixinStackFrame *mixinFrame);

// The methods the instances of a class found along its precedence order
// are cached in the class, each valid while tcla::lookupEpoch keeps its
// value and its command is neither deleted nor renamed. Freed with the
// class record.
void freeMethodCache(SefraClass *cl);

// The native class method "unknown": creates the object it was asked for.
int classUnknownMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_DISPATCH_H
