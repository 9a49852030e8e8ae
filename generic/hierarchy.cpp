// hierarchy.cpp --
//
// The precedence order is a depth-first search that prepends each class
// when it is finished, so every class comes before its superclasses and
// the stored (reversed) superclass lists give declaration order. The same
// search over the subclass lists gives the subclass closure.

#include "hierarchy.h"

#include <vector>

#include "checks.h"
#include "interceptors.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"

enum : int16_t { kWhite = 0, kGray = 1, kBlack = 2 };

static void whitenOrder(SefraClass *base) {
    for (SefraClassList *l = base->order; l != nullptr; l = l->next) {
        l->cl->color = kWhite;
    }
}

// Builds base->order (which must be empty) from cl along the superclass
// or subclass lists; false on a cycle, leaving every color white.
static bool topoSort(SefraClass *cl, SefraClass *base, bool useSuper) {
    cl->color = kGray;
    for (SefraClassList *l = useSuper ? cl->super : cl->sub; l != nullptr; l = l->next) {
        SefraClass *k = l->cl;
        if (k->color == kGray) {
            cl->color = kWhite;
            if (cl == base) {
                // The classes finished so far must be white again too:
                // a black class is skipped by every later search.
                whitenOrder(base);
            }
            return false;
        }
        if (k->color == kWhite && !topoSort(k, base, useSuper)) {
            cl->color = kWhite;
            if (cl == base) {
                whitenOrder(base);
            }
            return false;
        }
    }
    cl->color = kBlack;
    SefraClassList *node = sefraNew<SefraClassList>();
    node->cl = cl;
    node->next = base->order;
    base->order = node;
    if (cl == base) {
        whitenOrder(base);
    }
    return true;
}

SefraClassList *computeOrder(SefraClass *cl) {
    if (cl->order != nullptr) {
        SEFRA_ASSERT(classOrderSound(cl));
        return cl->order;
    }
    if (!topoSort(cl, cl, true)) {
        classListFree(cl->order);
        cl->order = nullptr;
    }
    return cl->order;
}

SefraClassList *subclassClosure(SefraClass *cl) {
    // The search builds into the order slot; the cached order waits aside.
    SefraClassList *saved = cl->order;
    cl->order = nullptr;
    SefraClassList *closure = nullptr;
    if (topoSort(cl, cl, false)) {
        closure = cl->order;
    } else {
        classListFree(cl->order);
    }
    cl->order = saved;
    return closure;
}

// Discards the cached precedence order of every class below cl.
static void discardSubclassOrders(SefraClass *cl) {
    SefraClassList *closure = subclassClosure(cl);
    for (SefraClassList *l = closure != nullptr ? closure->next : nullptr; l != nullptr;
         l = l->next) {
        classListFree(l->cl->order);
        l->cl->order = nullptr;
    }
    classListFree(closure);
}

void flushPrecedences(SefraClass *cl) {
    classListFree(cl->order);
    cl->order = nullptr;
    discardSubclassOrders(cl);
}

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

// Takes every superclass link of cl away; the old superclasses are
// returned in an order that re-adding (each at the front) restores.
static SefraClassList *takeSuperclasses(SefraClass *cl) {
    SefraClassList *taken = nullptr;
    while (cl->super != nullptr) {
        SefraClass *super = cl->super->cl;
        unlinkSuperclass(cl, super);
        SefraClassList *node = sefraNew<SefraClassList>();
        node->cl = super;
        node->next = taken;
        taken = node;
    }
    return taken;
}

static void addSuperclasses(SefraClass *cl, SefraClassList *classes) {
    for (SefraClassList *l = classes; l != nullptr; l = l->next) {
        linkSuperclass(cl, l->cl);
    }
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

    SefraClassList *old = takeSuperclasses(cl);
    for (int i = 0; i < n; i++) {
        linkSuperclass(cl, classes[i]);
    }
    flushPrecedences(cl);
    if (!topoSort(cl, cl, true)) {
        classListFree(cl->order);
        cl->order = nullptr;
        classListFree(takeSuperclasses(cl));
        addSuperclasses(cl, old);
        classListFree(old);
        return SefraErrBadVal(interp, "superclass", "a cycle-free graph", Tcl_GetString(listObj));
    }
    classListFree(old);
    if (cl->super == nullptr && cl != rst->theObject && rst->theObject != nullptr &&
        !(rst->theObject->object.flags & SEFRA_RELEASED)) {
        linkSuperclass(cl, rst->theObject);
        classListFree(cl->order);
        cl->order = nullptr;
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

bool isSubType(SefraClass *cl, SefraClass *other) {
    if (cl == other) {
        return true;
    }
    return classListContains(computeOrder(cl), other);
}

// Whether the root metaclass is in cl's precedence order or in that of
// any instmixin reachable from it (each class looked at once).
bool isMetaClass(Tcl_Interp *interp, SefraClass *cl) {
    SefraRuntimeState *rst = runtimeState(interp);
    if (rst->theClass == nullptr) {
        return false;
    }
    // Nearly always the order alone answers: no class of it has instmixins.
    bool mixins = false;
    for (SefraClassList *l = computeOrder(cl); l != nullptr; l = l->next) {
        if (l->cl == rst->theClass) {
            return true;
        }
        mixins = mixins || (l->cl->opt != nullptr && l->cl->opt->instmixins != nullptr);
    }
    if (!mixins) {
        return cl == rst->theClass;
    }
    // The instmixins of the classes of the order count, with their own
    // orders and nested instmixins; each class is looked at once.
    std::vector<SefraClass *> pending{cl};
    std::vector<SefraClass *> seen{cl};
    while (!pending.empty()) {
        SefraClass *k = pending.back();
        pending.pop_back();
        if (k == rst->theClass) {
            return true;
        }
        for (SefraClassList *l = computeOrder(k); l != nullptr; l = l->next) {
            if (l->cl == rst->theClass) {
                return true;
            }
            if (l->cl->opt == nullptr) {
                continue;
            }
            for (SefraCommandList *m = l->cl->opt->instmixins; m != nullptr; m = m->next) {
                SefraClass *mixin = classOfToken(m->cmdPtr);
                bool known = mixin == nullptr;
                for (SefraClass *s : seen) {
                    known = known || s == mixin;
                }
                if (!known) {
                    seen.push_back(mixin);
                    pending.push_back(mixin);
                }
            }
        }
    }
    return false;
}

SefraClass *searchClassMethod(SefraClass *cl, const char *name, Tcl_Command *cmd) {
    for (SefraClassList *l = computeOrder(cl); l != nullptr; l = l->next) {
        if (l->cl->nsPtr == nullptr) {
            continue;
        }
        Tcl_Command found = tcla::nsFindCommand(l->cl->nsPtr, name);
        if (found != nullptr) {
            *cmd = found;
            return l->cl;
        }
    }
    *cmd = nullptr;
    return nullptr;
}

void linkSuperclass(SefraClass *cl, SefraClass *super) {
    classListAdd(&cl->super, super);
    classListAdd(&super->sub, cl);
}

void unlinkSuperclass(SefraClass *cl, SefraClass *super) {
    classListRemove(&cl->super, super);
    classListRemove(&super->sub, cl);
}
