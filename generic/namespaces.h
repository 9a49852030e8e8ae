// namespaces.h --
//
// Object namespaces (made on demand) and class namespaces under
// "::sefra::classes".

#ifndef SEFRA_NAMESPACES_H
#define SEFRA_NAMESPACES_H

#include "sefraInt.h"

// Adopts the plain namespace name or creates it, owned by record. Returns
// NULL with an error result when the namespace belongs to the system.
Tcl_Namespace *adoptOrCreateNamespace(Tcl_Interp *interp, const char *name, void *record);
// Gives obj its namespace; TCL_ERROR with a message if that is impossible.
int makeObjNamespace(Tcl_Interp *interp, SefraObject *obj);
void objNamespaceDeleteProc(ClientData cd);
// Deletes a namespace the system owns, at once or when its last frame pops.
void deleteOwnedNamespace(Tcl_Interp *interp, Tcl_Namespace *ns);

#endif  // SEFRA_NAMESPACES_H
