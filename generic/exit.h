// exit.h --
//
// Shutdown: the exit handlers, the teardown of every object and class,
// and the release of the per-interpreter state.

#ifndef SEFRA_EXIT_H
#define SEFRA_EXIT_H

#include "sefraInt.h"

void processExitHandler(ClientData cd);
void threadExitHandler(ClientData cd);
// Installs both handlers for interp, in the calling thread, and withdraws
// them (start-up's failure path).
void registerExitHandlers(Tcl_Interp *interp);
void unregisterExitHandlers(Tcl_Interp *interp);
// Runs the destroy phase and the hard teardown of all objects.
int finalizeObjects(Tcl_Interp *interp);
// The same; without runScripts neither the exit handler nor any destroy
// method runs, only the hard teardown.
int finalizeObjectsWith(Tcl_Interp *interp, bool runScripts);
// ::sefra::finalize: finalizeObjects on demand; its arguments are ignored.
int finalizeCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// Releases the state of the interpreter; runs once per interpreter.
void exitCleanup(Tcl_Interp *interp);
// Deletes every object command and the namespace ::sefra of a live
// interpreter, before its state is released.
void retireCommands(Tcl_Interp *interp);
// Releases the state of an interpreter that is being deleted (registered
// with Tcl_CallWhenDeleted; clientData is the state).
void interpDeletedProc(ClientData cd, Tcl_Interp *interp);
// Frees the global names and the state record (also start-up's failure path).
void freeRuntimeState(Tcl_Interp *interp, SefraRuntimeState *rst);

// Early delete procedures of ::sefra and ::sefra::classes (client data:
// the interpreter), for scripts that delete them.
void sefraNsEarlyDeleteProc(ClientData cd);
void classesNsEarlyDeleteProc(ClientData cd);

#endif  // SEFRA_EXIT_H
