// destroy.h --
//
// Object destruction: the destroy protocol (destroy, instdestroy, the
// destroy method called on the way), the release of records once their
// command goes away, and the teardown of what objects and classes own.

#ifndef SEFRA_DESTROY_H
#define SEFRA_DESTROY_H

#include "sefraInt.h"

// Both leave the command's own reference on the record to the command's
// delete procedure, so a record torn down while its command still exists
// (hard teardown) stays allocated until that procedure has run.
// The delete procedures of object and class commands: they tear the
// record down and give back the command's reference on it.
void objectDeleteProc(ClientData cd);
void classDeleteProc(ClientData cd);
void destroyObjectRecord(SefraObject *obj);
void destroyClassRecord(SefraClass *cl);
// Releases what a record owns without calling into the interpreter, which
// is being deleted; used by the delete procedures then.
void abandonRecord(SefraObject *obj);

void cleanupObject(Tcl_Interp *interp, SefraObject *obj, bool softrecreate);
void cleanupClass(Tcl_Interp *interp, SefraClass *cl, bool softrecreate, bool recreate);
// Deletes the variables and every command of ns that is not an object.
void deleteNamespaceCommands(Tcl_Interp *interp, Tcl_Namespace *ns);
// Destroys the objects contained in ns.
void destroyChildObjects(Tcl_Interp *interp, Tcl_Namespace *ns);

// Sends "destroy" unless the object is marked destroyed or destroy
// methods are off; reports failures on standard error.
int callDestroyMethod(SefraObject *obj, Tcl_Interp *interp, int flags);
// Unbinds the variable whose unset destroys a volatile object.
int freeVolatileVariable(Tcl_Interp *interp, SefraObject *obj);
// Unsets varName in ns or the first of its descendants that has it.
int unsetInAllNamespaces(Tcl_Interp *interp, Tcl_Namespace *ns, const char *varName);

// Native methods.
int destroyMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instdestroyMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int cleanupMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_DESTROY_H
