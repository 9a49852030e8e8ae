// destroy.h --
//
// Object destruction: the release of records once their command goes
// away, and the teardown of what objects and classes own.

#ifndef SEFRA_DESTROY_H
#define SEFRA_DESTROY_H

#include "sefraInt.h"

void destroyObjectRecord(SefraObject *obj);
void destroyClassRecord(SefraClass *cl);
void cleanupObject(Tcl_Interp *interp, SefraObject *obj, bool softrecreate);
void cleanupClass(Tcl_Interp *interp, SefraClass *cl, bool softrecreate, bool recreate);
// Deletes the variables and every command of ns that is not an object.
void deleteNamespaceCommands(Tcl_Interp *interp, Tcl_Namespace *ns);
// Destroys the objects contained in ns.
void destroyChildObjects(Tcl_Interp *interp, Tcl_Namespace *ns);

#endif  // SEFRA_DESTROY_H
