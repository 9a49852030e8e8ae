// relations.cpp --
//
// The relation types are decoded by table; each acts on the resolved
// object or class.

#include "relations.h"

#include <vector>

#include "hierarchy.h"
#include "interceptors.h"
#include "objects.h"
#include "records.h"

// ---------------------------------------------------------------------
// Changes of class and superclasses, and what depends on them.

void invalidateDependentOrders(SefraClass *cl) {
    // The objects and classes that use cl or its dependents as mixins.
    invalidateMixinOrders(cl);
    SefraClassList *closure = subclassClosure(cl);
    for (SefraClassList *l = closure; l != nullptr; l = l->next) {
        classForEachInstance(l->cl, invalidateOrders);
    }
    classListFree(closure);
}

void removeDependentFilters(SefraClass *cl, SefraClass *removed) {
    SefraClassList *closure = subclassClosure(cl);
    for (SefraClassList *l = closure; l != nullptr; l = l->next) {
        SefraClass *k = l->cl;
        if (k->opt != nullptr) {
            commandListDropOwnedBy(&k->opt->instfilters, removed);
        }
        classForEachInstance(k, [removed](SefraObject *inst) {
            if (inst->opt != nullptr) {
                commandListDropOwnedBy(&inst->opt->filters, removed);
            }
        });
    }
    classListFree(closure);
}

// Replaces cl's superclasses (see hierarchy.h): the filters and orders
// that depended on the former ones go, the new classes must be live
// and in dependence order, and on a cycle the former links come back.
int setSuperclasses(Tcl_Interp *interp, SefraClass *cl, int n, Tcl_Obj *const classObjs[],
                    Tcl_Obj *listObj) {
    SefraRuntimeState *rst = runtimeState(interp);
    // A class being torn down has let go of its links for good.
    if (!classAcceptsInstances(cl)) {
        return SefraVarErrMsg(interp, "cannot change the superclasses of ",
                              Tcl_GetString(cl->object.cmdName), ", which is being destroyed",
                              nullptr);
    }
    // Filters found on a former superclass go, whatever the new list is.
    SefraClassList *order = computeOrder(cl);
    for (SefraClassList *l = order != nullptr ? order->next : nullptr; l != nullptr; l = l->next) {
        removeDependentFilters(cl, l->cl);
    }
    invalidateDependentOrders(cl);

    std::vector<SefraClass *> classes(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        if (classFromValue(interp, classObjs[i], &classes[i], true) != TCL_OK) {
            return SefraErrBadVal(interp, "superclass", "a list of classes",
                                  Tcl_GetString(listObj));
        }
    }
    for (int i = 0; i < n; i++) {
        if (!classAcceptsInstances(classes[i])) {
            return SefraVarErrMsg(interp, "cannot change the superclasses to ",
                                  Tcl_GetString(classes[i]->object.cmdName),
                                  ", which is being destroyed", nullptr);
        }
    }
    // More specific classes first, and no class twice.
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            if (classListContains(computeOrder(classes[j]), classes[i]) ||
                classes[i] == classes[j]) {
                return SefraErrBadVal(interp, "superclass", "classes in dependence order",
                                      Tcl_GetString(listObj));
            }
        }
    }

    if (!replaceSuperclasses(rst, cl, classes)) {
        return SefraErrBadVal(interp, "superclass", "a cycle-free graph", Tcl_GetString(listObj));
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int changeClass(Tcl_Interp *interp, SefraObject *obj, SefraClass *target) {
    if (target == obj->cl) {
        return TCL_OK;
    }
    if (obj->teardown == nullptr) {
        return SefraVarErrMsg(interp, "cannot change the class of ", Tcl_GetString(obj->cmdName),
                              ", which is being destroyed", nullptr);
    }
    bool toMeta = isMetaClass(interp, target);
    if (toMeta && (obj->cl == nullptr || !isMetaClass(interp, obj->cl))) {
        return SefraVarErrMsg(interp, "cannot turn object into a class", nullptr);
    }
    if (!toMeta && isClassRecord(obj)) {
        return SefraVarErrMsg(interp, "cannot turn class into an object ", nullptr);
    }
    if (!classAcceptsInstances(target)) {
        return SefraVarErrMsg(interp, "cannot change the class to ",
                              Tcl_GetString(target->object.cmdName), ", which is being destroyed",
                              nullptr);
    }
    if (obj->cl != nullptr) {
        classRemoveInstance(obj->cl, obj);
    }
    obj->cl = target;
    classAddInstance(target, obj);
    invalidateOrders(obj);
    ensureMixinOrder(interp, obj);
    ensureFilterOrder(interp, obj);
    return TCL_OK;
}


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
