// namespaces.cpp --
//
// A namespace belongs to the system when its delete procedure or its
// client data is set; only plain Tcl namespaces are adopted. The client
// data of an owned namespace is its record, and is cleared whenever the
// record lets go of the namespace, so a namespace that dies later (Tcl
// defers the teardown of a namespace still in use) never reaches a record
// that is gone.

#include "namespaces.h"

#include <cstdio>

#include "tclAdapter.h"
#include "vars.h"

namespace {

// Tcl is about to tear the namespace of an object down, with the object
// still alive (say, "namespace delete ::o"): the object keeps its
// variables, in a table of its own, and goes on without a namespace.
void objNamespaceEarlyDeleteProc(ClientData cd) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr || obj->nsPtr == nullptr) {
        return;
    }
    Tcl_Namespace *ns = obj->nsPtr;
    obj->nsPtr = nullptr;
    tcla::nsSetClientData(ns, nullptr);
    Tcl_Interp *interp = obj->teardown;
    if (interp != nullptr && !Tcl_InterpDeleted(interp) && obj->varTable == nullptr) {
        obj->varTable = tcla::takeVarsFromNamespace(interp, ns);
    }
}

Tcl_Namespace *adoptOrCreate(Tcl_Interp *interp, const char *name, void *record,
                             Tcl_NamespaceDeleteProc *deleteProc,
                             Tcl_NamespaceDeleteProc *earlyDeleteProc) {
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, name, nullptr, 0);
    if (ns == nullptr) {
        ns = Tcl_CreateNamespace(interp, name, record, deleteProc);
    } else {
        Tcl_NamespaceDeleteProc *ownerProc = tcla::nsDeleteProc(ns);
        ClientData cd = tcla::nsClientData(ns);
        if (ownerProc != nullptr || cd != nullptr) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, " exists already with delProc %p and clientData %p",
                          reinterpret_cast<void *>(ownerProc), cd);
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, "Namespace '", name, "'", buffer,
                             "; Can only convert a plain Tcl namespace into an Sefra namespace",
                             nullptr);
            return nullptr;
        }
        tcla::nsSetClientData(ns, record);
        tcla::nsSetDeleteProc(ns, deleteProc);
    }
    if (ns != nullptr) {
        tcla::nsSetEarlyDeleteProc(ns, earlyDeleteProc);
        tcla::watchCommandCreation(ns);
    }
    return ns;
}

}  // namespace

Tcl_Namespace *adoptOrCreateNamespace(Tcl_Interp *interp, const char *name, void *record) {
    return adoptOrCreate(interp, name, record, objNamespaceDeleteProc, objNamespaceEarlyDeleteProc);
}

Tcl_Namespace *adoptOrCreateClassNamespace(Tcl_Interp *interp, const char *name, SefraClass *cl) {
    // Tcl calls the early procedure first; the class then forgets the
    // namespace at once, even when its teardown is deferred.
    return adoptOrCreate(interp, name, cl, classNamespaceDeleteProc, classNamespaceDeleteProc);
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
    if (obj->varTable != nullptr) {
        // The variables keep their records: values, traces and links move
        // along. The object is in its new state before any unset trace of a
        // replaced namespace variable runs.
        TclVarHashTable *table = obj->varTable;
        obj->varTable = nullptr;
        tcla::moveVarsIntoNamespace(interp, table, ns);
    }
    return TCL_OK;
}

int requireObjNamespace(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->teardown == nullptr || obj->cmdName == nullptr) {
        return SefraVarErrMsg(interp, "object is being destroyed; it can get no namespace", nullptr);
    }
    if (obj->nsPtr == nullptr && makeObjNamespace(interp, obj) != TCL_OK) {
        return TCL_ERROR;
    }
    tcla::nsSetVarResolver(obj->nsPtr, objectVarResolver);
    return TCL_OK;
}

extern "C" void SefraRequireObjNamespace(Tcl_Interp *interp, SefraObject *obj) {
    if (obj != nullptr) {
        (void)requireObjNamespace(interp, obj);
    }
}

void objNamespaceDeleteProc(ClientData cd) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    if (obj == nullptr) {
        return;
    }
    // A class owns two namespaces with the same client data; the one Tcl
    // is deleting is marked dying. Class teardown clears the class
    // namespace's client data first, so this sees other deletions only.
    if (isClassRecord(obj)) {
        SefraClass *cl = asClass(obj);
        if (cl->nsPtr != nullptr && tcla::nsIsDying(cl->nsPtr)) {
            cl->nsPtr = nullptr;
            return;
        }
    }
    obj->nsPtr = nullptr;
}

void classNamespaceDeleteProc(ClientData cd) {
    SefraClass *cl = static_cast<SefraClass *>(cd);
    if (cl != nullptr && cl->nsPtr != nullptr) {
        tcla::nsSetClientData(cl->nsPtr, nullptr);
        cl->nsPtr = nullptr;
    }
}

void deleteOwnedNamespace(Tcl_Interp *, Tcl_Namespace *ns) {
    if (ns == nullptr) {
        return;
    }
    // Tcl 8.6 counts the namespace's activations exactly, suspended
    // coroutines included, and defers the teardown of a namespace that is
    // still in use by itself; so only the ownership test is needed.
    if (tcla::nsDeleteProc(ns) == nullptr) {
        return;
    }
    if (tcla::nsDeleteProc(ns) == objNamespaceDeleteProc) {
        // The object has let go of it already.
        tcla::nsSetClientData(ns, nullptr);
    }
    Tcl_DeleteNamespace(ns);
}

int requireNamespaceMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    if (requireObjNamespace(interp, obj) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
