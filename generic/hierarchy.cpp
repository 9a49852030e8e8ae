// hierarchy.cpp --
//
// The precedence order is a depth-first search that prepends each class
// when it is finished, so every class comes before its superclasses and
// the stored (reversed) superclass lists give declaration order.

#include "hierarchy.h"

#include "memory.h"
#include "records.h"

enum : int16_t { kWhite = 0, kGray = 1, kBlack = 2 };

static void whitenOrder(SefraClass *base) {
    for (SefraClassList *l = base->order; l != nullptr; l = l->next) {
        l->cl->color = kWhite;
    }
}

static bool topoSort(SefraClass *cl, SefraClass *base, bool useSuper) {
    cl->color = kGray;
    for (SefraClassList *l = useSuper ? cl->super : cl->sub; l != nullptr; l = l->next) {
        SefraClass *k = l->cl;
        if (k->color == kGray) {
            cl->color = kWhite;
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
        return cl->order;
    }
    if (!topoSort(cl, cl, true)) {
        classListFree(cl->order);
        cl->order = nullptr;
    }
    return cl->order;
}

void flushPrecedences(SefraClass *cl) {
    classListFree(cl->order);
    cl->order = nullptr;
    // Borrow the order slot for the subclass closure.
    if (!topoSort(cl, cl, false)) {
        classListFree(cl->order);
        cl->order = nullptr;
        return;
    }
    for (SefraClassList *l = cl->order ? cl->order->next : nullptr; l != nullptr; l = l->next) {
        classListFree(l->cl->order);
        l->cl->order = nullptr;
    }
    classListFree(cl->order);
    cl->order = nullptr;
}

bool isSubType(SefraClass *cl, SefraClass *other) {
    if (cl == other) {
        return true;
    }
    return classListContains(computeOrder(cl), other);
}

bool isMetaClass(Tcl_Interp *interp, SefraClass *cl) {
    // GAP(mixins): instmixins of the classes in the order count as well.
    SefraRuntimeState *rst = runtimeState(interp);
    return rst->theClass != nullptr && isSubType(cl, rst->theClass);
}

void linkSuperclass(SefraClass *cl, SefraClass *super) {
    classListAdd(&cl->super, super);
    classListAdd(&super->sub, cl);
}

void unlinkSuperclass(SefraClass *cl, SefraClass *super) {
    classListRemove(&cl->super, super);
    classListRemove(&super->sub, cl);
}
