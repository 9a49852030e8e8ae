// typetests.cpp --
//
// The yes/no questions about objects and classes. A name that denotes
// nothing is an answer (0), never an error.

#include "typetests.h"

#include "hierarchy.h"
#include "interceptors.h"
#include "objects.h"

namespace {

int answer(Tcl_Interp *interp, bool yes) {
    Tcl_SetIntObj(Tcl_GetObjResult(interp), yes ? 1 : 0);
    return TCL_OK;
}

// The result object must be unshared before Tcl_SetIntObj writes to it.
void unshareResult(Tcl_Interp *interp) {
    if (Tcl_IsShared(Tcl_GetObjResult(interp))) {
        Tcl_SetObjResult(interp, Tcl_NewObj());
    }
}

// The object a name denotes, without auto-loading; NULL when none.
SefraObject *objectNamed(Tcl_Interp *interp, Tcl_Obj *name) {
    SefraObject *obj = nullptr;
    if (objectFromValue(interp, name, &obj) != TCL_OK) {
        return nullptr;
    }
    return obj;
}

}  // namespace

int isclassMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *tested = objc == 1 ? obj : objectNamed(interp, objv[1]);
    unshareResult(interp);
    return answer(interp, tested != nullptr && isClassRecord(tested));
}

int isobjectMethod(SefraObject *, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    bool found = objectNamed(interp, objv[1]) != nullptr;
    unshareResult(interp);
    return answer(interp, found);
}

int ismetaclassMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraObject *tested = objc == 1 ? obj : objectNamed(interp, objv[1]);
    bool yes = tested != nullptr && isClassRecord(tested) && isMetaClass(interp, asClass(tested));
    unshareResult(interp);
    return answer(interp, yes);
}

int istypeMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    bool yes = false;
    SefraClass *cl = nullptr;
    if (obj->cl != nullptr && classFromValue(interp, objv[1], &cl, true) == TCL_OK) {
        yes = isSubType(obj->cl, cl);
    }
    // A failed lookup, auto-loading included, leaves no message behind.
    Tcl_ResetResult(interp);
    return answer(interp, yes);
}

int ismixinMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    bool yes = false;
    SefraClass *cl = nullptr;
    if (classFromValue(interp, objv[1], &cl, true) == TCL_OK) {
        ensureMixinOrder(interp, obj);
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr && !yes; m = m->next) {
            yes = m->cmdPtr == cl->object.id && cl->object.id != nullptr;
        }
    }
    Tcl_ResetResult(interp);
    return answer(interp, yes);
}
