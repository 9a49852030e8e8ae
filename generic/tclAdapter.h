// tclAdapter.h --
//
// The only window onto Tcl's internal records (Interp, CallFrame,
// Namespace, Command, Proc). Everything else in the library calls these
// named helpers, so a change of Tcl's layouts touches one file.

#ifndef SEFRA_TCL_ADAPTER_H
#define SEFRA_TCL_ADAPTER_H

#include <tcl.h>

struct Proc;

namespace tcla {

// Commands.
Tcl_ObjCmdProc *cmdObjProc(Tcl_Command cmd);
ClientData cmdObjClientData(Tcl_Command cmd);
int cmdEpoch(Tcl_Command cmd);
bool cmdIsDeleted(Tcl_Command cmd);
Tcl_Namespace *cmdNamespace(Tcl_Command cmd);
void cmdHold(Tcl_Command cmd);     // take a reference on the Command record
void cmdRelease(Tcl_Command cmd);  // give it back (TclCleanupCommand)
// The command an import refers to, or the command itself (NULL stays NULL).
Tcl_Command originalCommand(Tcl_Command cmd);
// Direct lookup in a namespace's command table, without name resolution.
Tcl_Command nsFindCommand(Tcl_Namespace *ns, const char *name);
// The same with the name's hash computed once for several tables (see
// nameHash); falls back to Tcl's lookup where the hash is not Tcl's own.
Tcl_Command nsFindCommandHashed(Tcl_Namespace *ns, const char *name, unsigned hash);
unsigned nameHash(const char *name);
// Checks once per process that nameHash agrees with Tcl's string tables.
void verifyNameHash();
Tcl_HashTable *nsCommandTable(Tcl_Namespace *ns);

// Namespaces.
ClientData nsClientData(Tcl_Namespace *ns);
void nsSetClientData(Tcl_Namespace *ns, ClientData cd);
Tcl_NamespaceDeleteProc *nsDeleteProc(Tcl_Namespace *ns);
void nsSetDeleteProc(Tcl_Namespace *ns, Tcl_NamespaceDeleteProc *proc);
bool nsIsDying(Tcl_Namespace *ns);  // NS_DYING or NS_DEAD

// Call frames.
Tcl_CallFrame *currentFrame(Tcl_Interp *interp);     // framePtr
Tcl_CallFrame *currentVarFrame(Tcl_Interp *interp);  // varFramePtr
Tcl_CallFrame *rootFrame(Tcl_Interp *interp);
Tcl_CallFrame *callerFrame(Tcl_CallFrame *frame);    // callerPtr
Tcl_Namespace *frameNamespace(Tcl_CallFrame *frame);
int frameLevel(Tcl_CallFrame *frame);
bool frameIsProc(Tcl_CallFrame *frame);
int frameObjc(Tcl_CallFrame *frame);
Tcl_CallFrame *callerVarFrame(Tcl_CallFrame *frame);  // callerVarPtr
// The command of a procedure frame's procedure, or NULL for other frames.
Tcl_Command frameProcCommand(Tcl_CallFrame *frame);
Tcl_Obj *const *frameObjv(Tcl_CallFrame *frame);

// Pushes a namespace (not a procedure) frame on ns; false if ns is dying.
bool pushNamespaceFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, Tcl_Namespace *ns);
void popFrame(Tcl_Interp *interp);

// Interpreter.
int interpFlags(Tcl_Interp *interp);
void setInterpFlags(Tcl_Interp *interp, int flags);
int interpDeletedFlag();
// Pops every Tcl call frame above the global one.
void popAllCallFrames(Tcl_Interp *interp);

// Procedures.
// The command is a Tcl procedure (following imports).
bool cmdIsProc(Tcl_Command cmd);
Tcl_ObjCmdProc *objInterpProc();
// Starts a proc's body on the non-recursive engine: pushes its frame and
// schedules the body; the caller returns what this returns.
int nrInterpProc(ClientData procPtr, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// A procedure record whose frames run in namespace ns.
Proc *newFakeProc(Tcl_Interp *interp, Tcl_Namespace *ns);
void freeFakeProc(Proc *proc);

// --- Procs and aliases ------------------------------------------------
// Makes the body of a proc run in ns (and its full name show ns).
void cmdSetNamespace(Tcl_Command cmd, Tcl_Namespace *ns);
// A new value (refCount 1) that keeps ns allocated, even once deleted,
// until it is released; NULL if ns cannot be named any more.
Tcl_Obj *holdNamespace(Tcl_Interp *interp, Tcl_Namespace *ns);

}  // namespace tcla

#endif  // SEFRA_TCL_ADAPTER_H
