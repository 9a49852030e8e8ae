// relations.cpp --
//
// The relation types are decoded by table; each acts on the resolved
// object or class.

#include "relations.h"

#include "hierarchy.h"
#include "interceptors.h"
#include "objects.h"
#include "records.h"

namespace {

const char *const relationTypes[] = {"mixin",  "instmixin", "filter", "instfilter",
                                     "class",  "superclass", nullptr};
enum RelationType { kMixin, kInstmixin, kFilter, kInstfilter, kClass, kSuperclass };

// Tcl code run by a class lookup may have destroyed the object.
bool objectAlive(SefraObject *obj, SefraObjectOptions *opt) {
    return obj->id != nullptr && !(obj->flags & SEFRA_DESTROYED) &&
           (opt == nullptr || obj->opt == opt);
}

// The object the first word of a mixin element names, as a class record
// that gets a back reference; NULL when it names none.
SefraClass *mixinElementClass(Tcl_Interp *interp, Tcl_Obj *element) {
    Tcl_Obj *first;
    SefraObject *target = nullptr;
    if (Tcl_ListObjIndex(nullptr, element, 0, &first) != TCL_OK || first == nullptr ||
        objectFromValue(interp, first, &target) != TCL_OK || target == nullptr ||
        !isClassRecord(target)) {
        return nullptr;
    }
    return asClass(target);
}

// Registers the elements as mixins in *list while alive() holds (a class
// lookup may run Tcl code that destroys the registering object or drops
// its option record); each class named gets a back reference to token
// among the objects (perObject) or classes it is a mixin of.
template <typename Alive>
int addMixins(Tcl_Interp *interp, SefraCommandList **list, bool perObject, Tcl_Command token,
              int count, Tcl_Obj *const elements[], Alive alive) {
    int result = TCL_OK;
    for (int i = 0; i < count && alive(); i++) {
        result = addMixinRegistration(interp, list, elements[i]);
        if (result != TCL_OK) {
            break;
        }
        SefraClass *mixin = mixinElementClass(interp, elements[i]);
        if (mixin != nullptr && token != nullptr) {
            SefraClassOptions *mixinOpt = requireClassOptions(mixin);
            registrationAdd(perObject ? &mixinOpt->isObjectMixinOf : &mixinOpt->isClassMixinOf,
                            token, nullptr, true);
        }
    }
    return result;
}

int setObjectMixins(Tcl_Interp *interp, SefraObject *obj, int count, Tcl_Obj *const elements[]) {
    SefraObjectOptions *opt = requireObjectOptions(obj);
    Tcl_Command token = obj->id;
    unlinkMixinOfReferences(token, opt->mixins, false);
    registrationClear(&opt->mixins, true);
    invalidateOrders(obj);
    int result = addMixins(interp, &opt->mixins, true, token, count, elements,
                           [obj, opt] { return objectAlive(obj, opt); });
    if (!objectAlive(obj, opt)) {
        return result;
    }
    // Filters found through the former mixins are looked up again.
    refreshFilterRegistrations(interp, &opt->filters, obj, nullptr);
    invalidateOrders(obj);
    ensureMixinOrder(interp, obj);
    ensureFilterOrder(interp, obj);
    return result;
}

int setClassMixins(Tcl_Interp *interp, SefraClass *cl, int count, Tcl_Obj *const elements[]) {
    SefraClassOptions *opt = requireClassOptions(cl);
    Tcl_Command token = cl->object.id;
    if (opt->instmixins != nullptr) {
        unlinkMixinOfReferences(token, opt->instmixins, true);
        registrationClear(&opt->instmixins, true);
    }
    invalidateMixinOrders(cl);
    invalidateFilterOrders(interp, cl);
    auto alive = [cl, opt] { return objectAlive(&cl->object, nullptr) && cl->opt == opt; };
    int result = addMixins(interp, &opt->instmixins, false, token, count, elements, alive);
    if (alive()) {
        // Orders built while an element's lookup ran Tcl code are stale.
        invalidateMixinOrders(cl);
        invalidateFilterOrders(interp, cl);
    }
    return result;
}

}  // namespace

// ::sefra::setrelation obj reltype classes: sets the mixins, instmixins,
// filters, instfilters, class or superclasses of an object or class.
int SefraSetRelationCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 4) {
        return SefraObjErrArgCnt(interp, objv[0], "obj reltype classes");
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
    // The record stays readable whatever the lookups below run.
    RecordHold hold(obj != nullptr ? obj : asObject(cl));
    SefraRuntimeState *rst = runtimeState(interp);
    if (type == kClass) {
        SefraClass *target = nullptr;
        if (classFromValue(interp, objv[3], &target, true) != TCL_OK || target == nullptr) {
            return SefraErrBadVal(interp, "class", "a class", Tcl_GetString(objv[3]));
        }
        // Everything rests on the root classes: their class and their
        // superclasses stay as start-up made them.
        if (isRootClass(rst, obj) && target != obj->cl) {
            return SefraVarErrMsg(interp, "Can't change the class of the root class ",
                                  Tcl_GetString(obj->cmdName), nullptr);
        }
        return changeClass(interp, obj, target);
    }
    if ((type == kInstmixin || type == kInstfilter) && !classAcceptsInstances(cl)) {
        // Its teardown has freed its registrations for good.
        return SefraVarErrMsg(interp, "cannot change the ",
                              type == kInstmixin ? "instmixins" : "instfilters", " of ",
                              Tcl_GetString(cl->object.cmdName),
                              ", which is being destroyed", nullptr);
    }
    if (type == kSuperclass && isRootClass(rst, asObject(cl))) {
        return SefraVarErrMsg(interp, "Can't change the superclasses of the root class ",
                              Tcl_GetString(cl->object.cmdName), nullptr);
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
    int result = TCL_OK;
    switch (type) {
    case kMixin:
        result = setObjectMixins(interp, obj, count, elements);
        break;
    case kInstmixin:
        result = setClassMixins(interp, cl, count, elements);
        break;
    case kFilter: {
        SefraObjectOptions *opt = requireObjectOptions(obj);
        registrationClear(&opt->filters, true);
        obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
        for (int i = 0; i < count && result == TCL_OK; i++) {
            result = addFilterRegistration(interp, &opt->filters, elements[i], obj, nullptr);
        }
        break;
    }
    default: {  // instfilter
        SefraClassOptions *opt = requireClassOptions(cl);
        registrationClear(&opt->instfilters, true);
        invalidateFilterOrders(interp, cl);
        for (int i = 0; i < count && result == TCL_OK; i++) {
            result = addFilterRegistration(interp, &opt->instfilters, elements[i], nullptr, cl);
        }
        break;
    }
    }
    Tcl_DecrRefCount(list);
    return result;
}
