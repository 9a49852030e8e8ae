// create.h --
//
// Object creation: the record-level allocation used by start-up, and the
// creation methods alloc, create, new, recreate and noinit, which send
// every step as a method so that classes can override each of them.

#ifndef SEFRA_CREATE_H
#define SEFRA_CREATE_H

#include "sefraInt.h"

// Makes the record and the command of an object or class named by the
// fully qualified name, of class cl (which may be NULL for the roots).
// NULL on failure; when the failure is a namespace of that name that the
// system owns already, the message is set and *nsRefused becomes true.
SefraObject *allocObjectRecord(Tcl_Interp *interp, const char *name, SefraClass *cl, bool isClass,
                               bool *nsRefused = nullptr);
void initObjectRecord(SefraObject *obj, Tcl_Interp *interp, const char *name, SefraClass *cl);
void initClassRecord(SefraClass *cl, Tcl_Interp *interp, const char *nameWithoutColons);
// "::sefra::classes", made again when a script has deleted it.
Tcl_Namespace *requireClassesNamespace(Tcl_Interp *interp, SefraRuntimeState *rst);
// True when the parent namespace of the fully qualified name exists,
// possibly after auto-loading through "__unknown".
bool checkParentNamespace(Tcl_Interp *interp, const char *name);
// Gives back the command references of the destroy marks on obj's
// activations and clears the marks.
void clearDestroyMarks(Tcl_Interp *interp, SefraObject *obj);

// The body of "create": objv[1] is the name, objv[2...] the arguments.
int createInstance(Tcl_Interp *interp, SefraClass *cl, int objc, Tcl_Obj *const objv[]);
// searchDefaults, configure and init, as creation runs them; objv as for
// createInstance.
int initializeObject(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[]);

// Native methods.
int createMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int allocMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int newMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int recreateMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int noinitMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_CREATE_H
