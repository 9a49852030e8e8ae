// create.h --
//
// Object creation: the record-level allocation used by start-up and by
// the creation methods.

#ifndef SEFRA_CREATE_H
#define SEFRA_CREATE_H

#include "sefraInt.h"

// Makes the record and the command of an object or class named by the
// fully qualified name, of class cl (which may be NULL for the roots).
// NULL with an error result on failure.
SefraObject *allocObjectRecord(Tcl_Interp *interp, const char *name, SefraClass *cl, bool isClass);
void initObjectRecord(SefraObject *obj, Tcl_Interp *interp, const char *name, SefraClass *cl);
void initClassRecord(SefraClass *cl, Tcl_Interp *interp, const char *nameWithoutColons);
// True when the parent namespace of the fully qualified name exists,
// possibly after auto-loading through "__unknown".
bool checkParentNamespace(Tcl_Interp *interp, const char *name);

#endif  // SEFRA_CREATE_H
