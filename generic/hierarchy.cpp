// hierarchy.cpp --
//
// The precedence order is a depth-first search that prepends each class
// when it is finished, so every class comes before its superclasses and
// the stored (reversed) superclass lists give declaration order. The same
// search over the subclass lists gives the subclass closure.

#include "hierarchy.h"

#include <vector>

#include "checks.h"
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

SefraClassList *subclassClosureOrSelf(SefraClass *cl) {
    SefraClassList *closure = subclassClosure(cl);
    if (closure == nullptr) {
        classListAdd(&closure, cl);
    }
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

// Links cl under classes (most specific first) in place of its former
// superclasses, under the root class when the list is empty; false, with
// the former links back, when the new ones would make a cycle.
bool replaceSuperclasses(SefraRuntimeState *rst, SefraClass *cl,
                         const std::vector<SefraClass *> &classes) {
    int n = static_cast<int>(classes.size());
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
        return false;
    }
    classListFree(old);
    if (cl->super == nullptr && cl != rst->theObject && rst->theObject != nullptr &&
        !(rst->theObject->object.flags & SEFRA_RELEASED)) {
        linkSuperclass(cl, rst->theObject);
        classListFree(cl->order);
        cl->order = nullptr;
    }
    return true;
}

void resetClassRecord(Tcl_Interp *interp, SefraClass *cl, Tcl_Namespace *ns, bool softrecreate,
                      bool recreate) {
    SefraRuntimeState *rst = runtimeState(interp);
    cl->object.flags |= SEFRA_IS_CLASS;
    cl->nsPtr = ns;
    if (!softrecreate) {
        classListFree(cl->sub);
        cl->sub = nullptr;
    }
    classListFree(cl->super);
    cl->super = nullptr;
    if (rst->theObject != nullptr && cl != rst->theObject &&
        !(rst->theObject->object.flags & SEFRA_RELEASED)) {
        linkSuperclass(cl, rst->theObject);
    }
    cl->color = 0;
    classListFree(cl->order);
    cl->order = nullptr;
    cl->parameters = nullptr;
    if (!softrecreate) {
        Tcl_InitHashTable(&cl->instances, TCL_ONE_WORD_KEYS);
        cl->object.flags &= static_cast<uint16_t>(~SEFRA_INSTANCES_GONE);
    }
    if (!recreate) {
        cl->opt = nullptr;
    }
    cl->nonposArgsTable = nullptr;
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
    // orders and nested instmixins; each class is looked at once. The
    // classes seen are few: they stay on the stack until they are not.
    constexpr size_t kInline = 16;
    SefraClass *inlineSeen[kInline];
    std::vector<SefraClass *> spilled;
    SefraClass **seen = inlineSeen;
    size_t count = 0;
    seen[count++] = cl;
    for (size_t next = 0; next < count; next++) {
        SefraClass *k = seen[next];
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
                for (size_t i = 0; i < count && !known; i++) {
                    known = seen[i] == mixin;
                }
                if (known) {
                    continue;
                }
                if (seen == inlineSeen && count == kInline) {
                    spilled.assign(inlineSeen, inlineSeen + count);
                }
                if (!spilled.empty()) {
                    spilled.push_back(mixin);
                    seen = spilled.data();
                    count++;
                } else {
                    seen[count++] = mixin;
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
