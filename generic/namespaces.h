// namespaces.h --
//
// Object namespaces (made on demand) and class namespaces under
// "::sefra::classes".

#ifndef SEFRA_NAMESPACES_H
#define SEFRA_NAMESPACES_H

#include "sefraInt.h"

// Adopts the plain namespace name or creates it, as the namespace of
// object record. Returns NULL with an error result when the namespace
// belongs to the system.
Tcl_Namespace *adoptOrCreateNamespace(Tcl_Interp *interp, const char *name, void *record);
// The same for the class namespace of cl.
Tcl_Namespace *adoptOrCreateClassNamespace(Tcl_Interp *interp, const char *name, SefraClass *cl);
// Gives obj its namespace, moving its variables there; TCL_ERROR with a
// message if that is impossible.
int makeObjNamespace(Tcl_Interp *interp, SefraObject *obj);
// makeObjNamespace plus the object variable resolver; TCL_ERROR with a
// message when obj has no namespace afterwards.
int requireObjNamespace(Tcl_Interp *interp, SefraObject *obj);
void objNamespaceDeleteProc(ClientData cd);
void classNamespaceDeleteProc(ClientData cd);
// Deletes a namespace the system owns, at once or when its last frame pops.
void deleteOwnedNamespace(Tcl_Interp *interp, Tcl_Namespace *ns);

// The native method "requireNamespace".
int requireNamespaceMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_NAMESPACES_H
