// api.cpp --
//
// The exported functions for native extensions that remove methods and
// attach client data (SefraAddPMethod and SefraAddIMethod are with the
// procs). Per-object methods live in the object's namespace, instance
// methods in the class namespace.

#include "memory.h"
#include "namespaces.h"
#include "procs.h"
#include "records.h"
#include "tclAdapter.h"

extern "C" {

void SefraRemovePMethod(Tcl_Interp *interp, SefraObject *obj, const char *nm) {
    if (obj != nullptr && nm != nullptr && obj->nsPtr != nullptr) {
        (void)deleteMethodCommand(interp, obj->nsPtr, nm);
    }
}

void SefraRemoveIMethod(Tcl_Interp *interp, SefraClass *cl, const char *nm) {
    if (cl != nullptr && nm != nullptr && cl->nsPtr != nullptr) {
        (void)deleteMethodCommand(interp, cl->nsPtr, nm);
    }
}

void SefraSetObjClientData(SefraObject *obj, ClientData data) {
    if (obj != nullptr) {
        requireObjectOptions(obj)->clientData = data;
    }
}

ClientData SefraGetObjClientData(SefraObject *obj) {
    return (obj != nullptr && obj->opt != nullptr) ? obj->opt->clientData : nullptr;
}

void SefraSetClassClientData(SefraClass *cl, ClientData data) {
    if (cl != nullptr) {
        requireClassOptions(cl)->clientData = data;
    }
}

ClientData SefraGetClassClientData(SefraClass *cl) {
    return (cl != nullptr && cl->opt != nullptr) ? cl->opt->clientData : nullptr;
}

}  // extern "C"
