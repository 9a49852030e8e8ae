// relations.cpp --
//
// The relation types are decoded by table; each acts on the resolved
// object or class.

#include "relations.h"

#include "hierarchy.h"
#include "objects.h"

namespace {

const char *const relationTypes[] = {"mixin",  "instmixin", "filter", "instfilter",
                                     "class",  "superclass", nullptr};
enum RelationType { kMixin, kInstmixin, kFilter, kInstfilter, kClass, kSuperclass };

}  // namespace

int SefraSetRelationCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 4) {
        return SefraObjErrArgCnt(interp, objv[0], "::sefra::setrelation obj reltype classes");
    }
    int type;
    if (Tcl_GetIndexFromObj(interp, objv[2], relationTypes, "relation type", 0, &type) != TCL_OK) {
        return TCL_ERROR;
    }
    SefraObject *obj = nullptr;
    SefraClass *cl = nullptr;
    if (type == kMixin || type == kFilter || type == kClass) {
        if (objectFromValue(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
            return SefraObjErrType(interp, objv[1], "Object");
        }
    } else if (classFromValue(interp, objv[1], &cl, true) != TCL_OK || cl == nullptr) {
        return SefraObjErrType(interp, objv[1], "Class");
    }
    if (type == kClass) {
        SefraClass *target = nullptr;
        if (classFromValue(interp, objv[3], &target, true) != TCL_OK || target == nullptr) {
            return SefraErrBadVal(interp, "class", "a class", Tcl_GetString(objv[3]));
        }
        return changeClass(interp, obj, target);
    }
    // A private copy of the list: the elements stay valid whatever the
    // auto-loading hook does to the value it was given.
    Tcl_Obj *list = Tcl_DuplicateObj(objv[3]);
    Tcl_IncrRefCount(list);
    int count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, list, &count, &elements) != TCL_OK) {
        Tcl_DecrRefCount(list);
        return TCL_ERROR;
    }
    if (type == kSuperclass) {
        int result = setSuperclasses(interp, cl, count, elements, objv[3]);
        Tcl_DecrRefCount(list);
        return result;
    }
    Tcl_DecrRefCount(list);
    // GAP(mixins, filters): the mixin, instmixin, filter and instfilter
    // relations are set here.
    return SefraVarErrMsg(interp, "::sefra::setrelation: relation type '", relationTypes[type],
                          "' is not available yet", nullptr);
}
