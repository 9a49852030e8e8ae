// namespaces.cpp --
//
// A namespace belongs to the system when its delete procedure or its
// client data is set; only plain Tcl namespaces are adopted.

#include "namespaces.h"

#include <cstdio>

#include "tclAdapter.h"

Tcl_Namespace *adoptOrCreateNamespace(Tcl_Interp *interp, const char *name, void *record) {
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, name, nullptr, 0);
    if (ns == nullptr) {
        ns = Tcl_CreateNamespace(interp, name, record, objNamespaceDeleteProc);
        return ns;
    }
    Tcl_NamespaceDeleteProc *deleteProc = tcla::nsDeleteProc(ns);
    ClientData cd = tcla::nsClientData(ns);
    if (deleteProc != nullptr || cd != nullptr) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " exists already with delProc %p and clientData %p",
                      reinterpret_cast<void *>(deleteProc), cd);
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Namespace '", name, "'", buffer,
                         "; Can only convert a plain Tcl namespace into an Sefra namespace",
                         nullptr);
        return nullptr;
    }
    tcla::nsSetClientData(ns, record);
    tcla::nsSetDeleteProc(ns, objNamespaceDeleteProc);
    return ns;
}

int makeObjNamespace(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->nsPtr != nullptr) {
        return TCL_OK;
    }
    Tcl_Namespace *ns = adoptOrCreateNamespace(interp, Tcl_GetString(obj->cmdName), obj);
    if (ns == nullptr) {
        return TCL_ERROR;
    }
    obj->nsPtr = ns;
    // GAP(variables): the object's own variable table moves into the
    // namespace here, once objects can hold variables before they have a
    // namespace.
    return TCL_OK;
}

void objNamespaceDeleteProc(ClientData cd) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr) {
        return;
    }
    // A class owns two namespaces with the same client data; the one Tcl
    // is deleting is the dying one. (Class teardown clears the client data
    // of the class namespace first, so this is a deletion by a script.)
    if (isClassRecord(obj)) {
        SefraClass *cl = asClass(obj);
        if (cl->nsPtr != nullptr && tcla::nsIsDying(cl->nsPtr) &&
            (obj->nsPtr == nullptr || !tcla::nsIsDying(obj->nsPtr))) {
            cl->nsPtr = nullptr;
            return;
        }
    }
    obj->nsPtr = nullptr;
}

void deleteOwnedNamespace(Tcl_Interp *, Tcl_Namespace *ns) {
    // Tcl 8.6 counts the namespace's activations exactly, suspended
    // coroutines included, and defers the teardown of a namespace that is
    // still in use by itself; so only the ownership test is needed.
    if (tcla::nsDeleteProc(ns) != nullptr) {
        Tcl_DeleteNamespace(ns);
    }
}
