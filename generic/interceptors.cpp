// interceptors.cpp --
//
// Orders are rebuilt from the registrations lazily, when dispatch or a
// query finds their VALID bit clear. Guards evaluate Tcl code, which may
// change any registration or order: every walk that evaluates a guard
// walks a held copy, never the live list.

#include "interceptors.h"

#include <cstring>
#include <vector>

#include "callstack.h"
#include "checks.h"
#include "dispatch.h"
#include "evaluate.h"
#include "hierarchy.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "selfnext.h"
#include "tclAdapter.h"

// ---------------------------------------------------------------------
// Registration lists

SefraCommandList *registrationAdd(SefraCommandList **list, Tcl_Command cmd, void *owner,
                                  bool noDuplicates) {
    // Walking with a pointer to the link, not to the entry, lets the same loop serve an empty list
    // and append at the end: when it stops, link is the null slot the new entry goes into. With
    // noDuplicates an existing entry for cmd is returned as it stands, with its old owner, guard
    // and position.
    SefraCommandList **link = list;
    for (; *link != nullptr; link = &(*link)->next) {
        if (noDuplicates && (*link)->cmdPtr == cmd) {
            return *link;
        }
    }
    SefraCommandList *entry = sefraNew<SefraCommandList>();
    entry->cmdPtr = cmd;
    // The entry holds its own reference on the command and on the owner, so both records outlast
    // the registration. freeEntry gives these two references back.
    tcla::cmdHold(cmd);
    entry->clientData = nullptr;
    entry->clorobj = owner;
    ownerHold(owner);
    entry->next = nullptr;
    *link = entry;
    return entry;
}

// Takes entry out by address and hands it back still holding its references, so the caller must
// free it. A null result means entry was not in this list and nothing changed.
SefraCommandList *registrationUnlink(SefraCommandList **list, SefraCommandList *entry) {
    for (SefraCommandList **link = list; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            entry->next = nullptr;
            return entry;
        }
    }
    return nullptr;
}

// Gives back what a registration holds and then the entry's memory; the entry must be unlinked
// first. Without releaseGuard the value in clientData is left alone and its reference is not
// dropped.
static void freeEntry(SefraCommandList *entry, bool releaseGuard) {
    if (releaseGuard) {
        dropGuard(entry);
    }
    tcla::cmdRelease(entry->cmdPtr);
    ownerRelease(entry->clorobj);
    sefraFree(entry);
}

void registrationClear(SefraCommandList **list, bool releaseGuards) {
    while (*list != nullptr) {
        // The head moves on before the entry is freed, so the list never starts with a freed
        // entry.
        SefraCommandList *entry = *list;
        *list = entry->next;
        freeEntry(entry, releaseGuards);
    }
}

// Frees the entries whose command epoch is no longer 0 or whose owner has been released, guard
// included. The expand and refresh functions call it first, so the loops after it see only entries
// that passed both tests.
void pruneStaleRegistrations(SefraCommandList **list) {
    for (SefraCommandList **link = list; *link != nullptr;) {
        SefraCommandList *entry = *link;
        if (tcla::cmdEpoch(entry->cmdPtr) == 0 && !ownerReleased(entry->clorobj)) {
            // link moves only past an entry that stays. After a removal it still names the same
            // slot, which now holds the successor, so two stale entries in a row are both caught.
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        freeEntry(entry, true);
    }
}

// Compares command tokens, not names: two methods with the same name in different classes are
// different entries here. findRegistrationByName is the counterpart that compares names.
static SefraCommandList *findEntry(SefraCommandList *list, Tcl_Command cmd) {
    for (; list != nullptr; list = list->next) {
        if (list->cmdPtr == cmd) {
            return list;
        }
    }
    return nullptr;
}

// Unlinks and frees the first entry for cmd, if there is one.
static bool removeEntry(SefraCommandList **list, Tcl_Command cmd) {
    // The false result matters to removeMixinFromUsers, which resets a user's orders only when an
    // entry really went away.
    SefraCommandList *entry = findEntry(*list, cmd);
    if (entry == nullptr) {
        return false;
    }
    registrationUnlink(list, entry);
    freeEntry(entry, true);
    return true;
}

// The class a name resolves to from the current namespace, following an
// import; NULL when it names no class.
static SefraClass *classOfName(Tcl_Interp *interp, const char *name) {
    // The command's client data is cast to an object only after its procedure proves to be
    // objectCmdProc. Any other Tcl command keeps data of another type there and must not be cast.
    Tcl_Command cmd = tcla::originalCommand(Tcl_FindCommand(interp, name, nullptr, 0));
    SefraObject *obj = cmd != nullptr && tcla::cmdObjProc(cmd) == objectCmdProc
                           ? static_cast<SefraObject *>(tcla::cmdObjClientData(cmd))
                           : nullptr;
    return obj != nullptr && isClassRecord(obj) ? asClass(obj) : nullptr;
}

// Splits a registration element into its name and its guard (or NULL).
static Tcl_Obj *splitGuardedElement(Tcl_Interp *interp, Tcl_Obj *element, Tcl_Obj **guard) {
    // Only a list of exactly three words with -guard in the middle is split: "M -guard {$x > 1}"
    // gives the name M and the guard "$x > 1". All else, a malformed list included, counts as a
    // plain name, and the null interp keeps the list error out of the result. Name and guard are
    // borrowed from element, so they last no longer than it does.
    int count;
    Tcl_Obj **words;
    *guard = nullptr;
    if (Tcl_ListObjGetElements(nullptr, element, &count, &words) == TCL_OK && count == 3 &&
        std::strcmp(Tcl_GetString(words[1]), "-guard") == 0) {
        *guard = words[2];
        return words[0];
    }
    (void)interp;
    return element;
}

// ---------------------------------------------------------------------
// Guards

void dropGuard(SefraCommandList *entry) {
    // Resetting clientData to null makes a second call harmless and marks the registration as
    // unguarded for the searches, which read null as "no guard".
    if (entry != nullptr && entry->clientData != nullptr) {
        Tcl_DecrRefCount(static_cast<Tcl_Obj *>(entry->clientData));
        entry->clientData = nullptr;
    }
}

// Stores guard with a reference of its own. A null guard returns early and keeps the old one,
// which is why callers that want to replace a guard call dropGuard first. An empty string does
// remove the guard.
void setGuard(SefraCommandList *entry, Tcl_Obj *guard) {
    if (guard == nullptr) {
        return;
    }
    // The new guard may be the old one: hold it across the drop.
    Tcl_IncrRefCount(guard);
    dropGuard(entry);
    int length;
    Tcl_GetStringFromObj(guard, &length);
    // An empty guard is not stored, so clientData is either null or a condition with text in it.
    // Clearing a guard is therefore done by setting it to the empty string.
    if (length > 0) {
        Tcl_IncrRefCount(guard);
        entry->clientData = guard;
    }
    Tcl_DecrRefCount(guard);
}

// Returns TCL_OK when the condition holds, TCL_ERROR when it can't be evaluated, and
// SEFRA_CHECK_FAILED otherwise. A null guard counts as failed here, whereas testGuard lets a null
// guard pass, so a caller without a guard should go through testGuard.
int evalGuard(Tcl_Interp *interp, Tcl_Obj *guard) {
    if (guard == nullptr) {
        return SEFRA_CHECK_FAILED;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    // While the count is above zero, nextMixinMethod takes guarded mixins without testing them.
    // Method calls made by the guard's own code thus don't start further mixin guards, which could
    // otherwise recurse without end. Each increment must meet its decrement, also on error.
    rst->guardCount++;
    Tcl_IncrRefCount(guard);
    int result = evalCondition(interp, guard);
    rst->guardCount--;
    if (result == TCL_ERROR) {
        Tcl_Obj *message = Tcl_GetObjResult(interp);
        // The new error message is built from the old one and then takes its place as the
        // interpreter result. Without this reference the old text could be freed while it is still
        // being read.
        Tcl_IncrRefCount(message);
        SefraVarErrMsg(interp, "Guard Error: '", Tcl_GetString(guard), "'\n\n",
                       Tcl_GetString(message), nullptr);
        Tcl_DecrRefCount(message);
    }
    Tcl_DecrRefCount(guard);
    // Codes such as TCL_BREAK or TCL_RETURN are folded into SEFRA_CHECK_FAILED, so callers have
    // just three outcomes to handle.
    if (result == TCL_OK || result == TCL_ERROR) {
        return result;
    }
    return SEFRA_CHECK_FAILED;
}

// Runs a guard around a dispatch without disturbing the interpreter result. With push set, the
// guard runs under a call stack entry of its own for obj, cl and cmd; otherwise it runs in the
// caller's entry.
int testGuard(SefraObject *obj, SefraClass *cl, Tcl_Command cmd, Tcl_Interp *interp,
              Tcl_Obj *guard, bool push) {
    if (guard == nullptr) {
        return TCL_OK;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *saved = Tcl_GetObjResult(interp);
    // The guard overwrites the interpreter result, so the old one is held here and put back
    // whatever the outcome. That also replaces the message of a failing guard: only the return
    // code tells the caller of an error.
    Tcl_IncrRefCount(saved);
    if (rst->callStackTop != rst->callStack) {
        rst->callStackTop->callType |= SEFRA_CSC_CALL_IS_GUARD;  // entry 0 stays zero
    }
    int result;
    if (push) {
        // The entry is scoped to this block, so it is gone again before the result is restored.
        CallStackGuard entry(interp, rst, obj, cl, cmd, SEFRA_CSC_TYPE_GUARD);
        result = evalGuard(interp, guard);
    } else {
        result = evalGuard(interp, guard);
    }
    Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
    return result;
}

// Tcl_GetCommandName gives the name without its namespace, so the argument has to be a simple name
// as well. When several entries share a name, the first in the list wins.
SefraCommandList *findRegistrationByName(const char *name, SefraCommandList *list) {
    for (; list != nullptr; list = list->next) {
        if (std::strcmp(Tcl_GetCommandName(nullptr, list->cmdPtr), name) == 0) {
            return list;
        }
    }
    return nullptr;
}

// Leaves the guard of the registration called name as the interpreter result, or an empty result
// when the registration has no guard. Only an unknown registration, or an empty list, is an error.
int guardInfo(Tcl_Interp *interp, SefraCommandList *list, const char *name) {
    SefraCommandList *entry = nullptr;
    if (list != nullptr) {
        entry = findRegistrationByName(name, list);
        if (entry == nullptr) {
            // A qualified name such as ::C never equals the simple name C that the first lookup
            // compares with. It is resolved to its command here, and the tokens are compared
            // instead.
            Tcl_Command cmd = tcla::originalCommand(Tcl_FindCommand(interp, name, nullptr, 0));
            entry = cmd != nullptr ? findEntry(list, cmd) : nullptr;
        }
    }
    if (entry == nullptr) {
        return SefraVarErrMsg(interp, "info (*)guard: can't find filter/mixin ", name, nullptr);
    }
    Tcl_ResetResult(interp);
    if (entry->clientData != nullptr) {
        Tcl_SetObjResult(interp, static_cast<Tcl_Obj *>(entry->clientData));
    }
    return TCL_OK;
}

// The registration of the class name resolves to, in a mixin list.
static SefraCommandList *findMixinRegistration(Tcl_Interp *interp, SefraCommandList *list,
                                               const char *name) {
    // Both sides are reduced to the class's command token, so a qualified or imported name finds
    // the same registration as the simple one.
    SefraClass *cl = classOfName(interp, name);
    if (cl == nullptr) {
        return nullptr;
    }
    Tcl_Command token = Tcl_GetCommandFromObj(interp, cl->object.cmdName);
    return token != nullptr ? findEntry(list, token) : nullptr;
}

namespace {

// What a guard method sets the guard of: a filter or a mixin registered
// on the object itself, or an instfilter or instmixin of a class.
struct GuardMethod {
    // The text in front of the registration's name; setRegistrationGuard adds " on " and the
    // receiver after it.
    const char *missing;  // static: the message when no registration matches
    bool mixin;           // mixins are looked up by class, filters by name
    bool instance;        // the receiver's class-side registrations
};

// The two flags of each row pick one of four lists: false, false means the object's filters and
// true, true means the class's instmixins. They also decide which orders are dropped afterwards.
constexpr GuardMethod kFilterGuard = {"Filterguard: can't find filter ", false, false};
constexpr GuardMethod kMixinGuard = {"Mixinguard: can't find mixin ", true, false};
constexpr GuardMethod kInstfilterGuard = {"Instfilterguard: can't find filter ", false, true};
constexpr GuardMethod kInstmixinGuard = {"Instmixinguard: can't find mixin ", true, true};

// The body of the four guard methods: objv[1] names the registration,
// objv[2] is its new guard.
int setRegistrationGuard(const GuardMethod &g, SefraObject *obj, Tcl_Interp *interp,
                         Tcl_Obj *const objv[]) {
    // The instance methods need a receiver that is a class, since its record is used as one
    // without a test. For the other two cl stays null and must not be touched.
    SefraClass *cl = g.instance ? asClass(obj) : nullptr;
    SefraCommandList *list = nullptr;
    if (g.instance && cl->opt != nullptr) {
        list = g.mixin ? cl->opt->instmixins : cl->opt->instfilters;
    } else if (!g.instance && obj->opt != nullptr) {
        list = g.mixin ? obj->opt->mixins : obj->opt->filters;
    }
    const char *name = Tcl_GetString(objv[1]);
    SefraCommandList *entry = nullptr;
    // A receiver without an opt record has no registrations, so list is still null. It ends in the
    // same error as a name that isn't registered.
    if (list != nullptr) {
        entry = g.mixin ? findMixinRegistration(interp, list, name)
                        : findRegistrationByName(name, list);
    }
    if (entry == nullptr) {
        return SefraVarErrMsg(interp, g.missing, name, " on ", Tcl_GetString(obj->cmdName),
                              nullptr);
    }
    if (g.mixin) {
        // The orders share the old guard: they must not be read once it is
        // gone.
        if (g.instance) {
            invalidateMixinOrders(cl);
        } else {
            resetMixinOrder(obj);
        }
    }
    // Dropping first makes the call a replacement in every case, since setGuard alone keeps the
    // old guard when it is given null.
    dropGuard(entry);
    setGuard(entry, objv[2]);
    // For filters the orders go last, after the final use of entry. invalidateFilterOrders
    // refreshes the class's registrations and may free this very entry, if its method can no
    // longer be found.
    if (!g.mixin) {
        // The filter orders are made again from the registrations, new
        // guard included.
        if (g.instance) {
            invalidateFilterOrders(interp, cl);
        } else {
            // Only the bit is cleared: the old list stays in place until buildFilterOrder replaces
            // it, so a filter chain that is already running can still step through it.
            obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
        }
    }
    return TCL_OK;
}

}  // namespace

int filterguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kFilterGuard, obj, interp, objv);
}

int mixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kMixinGuard, obj, interp, objv);
}

int instfilterguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kInstfilterGuard, obj, interp, objv);
}

int instmixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    return setRegistrationGuard(kInstmixinGuard, obj, interp, objv);
}

// ---------------------------------------------------------------------
// Mixins

namespace {

// One position in the raw mixin sequence. The same class may occur several times, with different
// guards; buildMixinOrder reduces these to one entry.
struct FullEntry {
    SefraClass *cl;
    Tcl_Obj *guard;  // borrowed from the registration while the order is built
};

// Appends to full the classes that the registrations in regs bring in: for each mixin its whole
// class order, and ahead of each of those classes whatever its own instmixins bring. check lists
// the classes whose instmixins have been expanded already in this run.
void expandMixinList(SefraRuntimeState *rst, SefraCommandList **regs,
                     std::vector<FullEntry> *full, std::vector<SefraClass *> *check) {
    pruneStaleRegistrations(regs);
    for (SefraCommandList *m = *regs; m != nullptr; m = m->next) {
        SefraClass *mixin = classOfToken(m->cmdPtr);
        if (mixin == nullptr) {
            continue;
        }
        for (SefraClassList *l = computeOrder(mixin); l != nullptr; l = l->next) {
            SefraClass *p = l->cl;
            // The class held in rst->theObject is left out of what a mixin brings, so it never
            // gets into a mixin order by this way.
            if (p == rst->theObject) {
                continue;
            }
            // check stops classes that are instmixins of each other from recursing forever: if A
            // has instmixin B and B has instmixin A, each list is expanded a single time. It
            // limits only the expansion; p itself is still appended at every occurrence.
            if (p->opt != nullptr && p->opt->instmixins != nullptr) {
                bool seen = false;
                for (SefraClass *c : *check) {
                    seen = seen || c == p;
                }
                if (!seen) {
                    check->push_back(p);
                    // Recursing before p is appended puts the instmixins of p in front of it, so
                    // they intercept its methods too.
                    expandMixinList(rst, &p->opt->instmixins, full, check);
                }
            }
            // Every class in the mixin's order gets the guard of the registration that brought it,
            // not just the mixin itself. With M guarded by g and the order M, N, both M and N
            // carry g.
            full->push_back({p, static_cast<Tcl_Obj *>(m->clientData)});
        }
    }
}

}  // namespace

// Computes obj's mixin order: its per-object mixins, then the instmixins
// of its precedence order, expanded by their own orders; each class at
// its last place, leaving out classes of the precedence order.
void buildMixinOrder(Tcl_Interp *interp, SefraObject *obj) {
    SefraRuntimeState *rst = runtimeState(interp);
    commandListFree(obj->mixinOrder, true);
    obj->mixinOrder = nullptr;
    // Stack frames remember a pointer into this list together with the epoch. The entries were
    // just freed, so the count has to change or a frame would follow a dangling pointer.
    obj->orderEpoch++;
    std::vector<FullEntry> full;
    if (obj->opt != nullptr) {
        std::vector<SefraClass *> check;
        expandMixinList(rst, &obj->opt->mixins, &full, &check);
    }
    SefraClassList *own = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr;
    for (SefraClassList *l = own; l != nullptr; l = l->next) {
        if (l->cl->opt != nullptr && l->cl->opt->instmixins != nullptr) {
            // A fresh check for each class of the precedence order: an instmixin list expanded for
            // one class is expanded again for the next, and the last occurrence then decides the
            // position.
            std::vector<SefraClass *> check;
            expandMixinList(rst, &l->cl->opt->instmixins, &full, &check);
        }
    }
    SefraCommandList **tail = &obj->mixinOrder;
    for (size_t i = 0; i < full.size(); i++) {
        SefraClass *k = full[i].cl;
        bool later = false;
        // Keeps only the last place of each class. From A, B, A the first A is skipped because
        // another follows, and the order becomes B, A. Later classes in the sequence are the more
        // general ones, so a shared class ends up behind all that build on it.
        for (size_t j = i + 1; j < full.size() && !later; j++) {
            later = full[j].cl == k;
        }
        if (later || classListContains(own, k) || k->object.id == nullptr) {
            continue;
        }
        // Position and guard come from different ends: the entry stands at the last place but
        // takes the guard of the first. For A with g1, then B, then A with g2, the order is B, A
        // and A carries g1. If the first occurrence has no guard, the entry has none either.
        Tcl_Obj *guard = full[i].guard;
        for (size_t j = 0; j < i; j++) {
            if (full[j].cl == k) {
                guard = full[j].guard;
                break;
            }
        }
        SefraCommandList *entry = sefraNew<SefraCommandList>();
        entry->cmdPtr = k->object.id;
        tcla::cmdHold(entry->cmdPtr);
        // Held: a registration's guard can be replaced while an order
        // made from it is still in use.
        if (guard != nullptr) {
            Tcl_IncrRefCount(guard);
        }
        entry->clientData = guard;
        entry->clorobj = nullptr;
        entry->next = nullptr;
        *tail = entry;
        tail = &entry->next;
    }
}

// VALID goes with DEFINED, which says whether the order is non-empty.
static void markOrderValid(SefraObject *obj, uint16_t valid, uint16_t defined, bool nonEmpty) {
    // The two bits are set together so that callers can test DEFINED instead of the list. DEFINED
    // says something about the current registrations only while VALID is set.
    obj->flags |= valid;
    if (nonEmpty) {
        obj->flags |= defined;
    } else {
        obj->flags &= static_cast<uint16_t>(~defined);
    }
}

// The entry point for code that needs the order: it rebuilds only when VALID is clear.
// buildMixinOrder leaves the bits alone, so calling it directly doesn't mark the order as usable.
void ensureMixinOrder(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->flags & SEFRA_MIXIN_ORDER_VALID) {
        SEFRA_ASSERT(objectOrdersSound(obj));
        return;
    }
    buildMixinOrder(interp, obj);
    markOrderValid(obj, SEFRA_MIXIN_ORDER_VALID, SEFRA_MIXIN_ORDER_DEFINED,
                   obj->mixinOrder != nullptr);
}

// Frees the list at once instead of just clearing VALID, and advances the epoch so that no frame
// follows its remembered entry. The next ensureMixinOrder builds a new one.
void resetMixinOrder(SefraObject *obj) {
    commandListFree(obj->mixinOrder, true);
    obj->mixinOrder = nullptr;
    obj->orderEpoch++;
    obj->flags &= static_cast<uint16_t>(~SEFRA_MIXIN_ORDER_VALID);
}

// An object's orders may hold what changed; the filter order depends on
// the mixin order (instfilters of mixin classes), so both go.
static void resetOrders(SefraObject *obj) {
    resetMixinOrder(obj);
    // The filter list itself is kept and only marked outdated; buildFilterOrder frees it when it
    // makes the new one.
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
}

// With onlyCached, instances marked destroyed and those with none of kMixinOrderBits set are
// passed over. Without it every instance is reset, whatever its flags.
static void resetInstances(SefraClass *cl, bool onlyCached) {
    classForEachInstance(cl, [onlyCached](SefraObject *inst) {
        if (!onlyCached ||
            (!(inst->flags & SEFRA_DESTROYED) && (inst->flags & kMixinOrderBits))) {
            resetOrders(inst);
        }
    });
}

// Drops the cached orders of every object whose mixin order may hold cl:
// users and instances of cl and its subclasses, and the instances of
// classes that have one of them as (indirect) instmixin.
void invalidateMixinOrders(SefraClass *cl) {
    // The closure has to be freed again at the end. It serves just the first pass, over the
    // classes that inherit from cl; the second pass follows mixin links as well.
    SefraClassList *closure = subclassClosure(cl);
    if (closure == nullptr) {
        // A cyclic hierarchy: at least cl itself.
        classListAdd(&closure, cl);
    }
    for (SefraClassList *l = closure; l != nullptr; l = l->next) {
        SefraClass *d = l->cl;
        if (d->opt != nullptr) {
            for (SefraCommandList *u = d->opt->isObjectMixinOf; u != nullptr; u = u->next) {
                SefraObject *user = liveObjectOfCommand(u->cmdPtr);
                if (user != nullptr) {
                    resetOrders(user);
                }
            }
        }
        resetInstances(d, false);
    }
    classListFree(closure);
    // The classes that have cl in their hierarchy or as (indirect) instmixin.
    std::vector<SefraClass *> set{cl};
    // The set is also the work list: add appends while the loop runs, so it is walked by index, as
    // growing the vector would invalidate iterators. If M is an instmixin of C and D is a subclass
    // of C, starting from M the set grows to M, C, D and then stops.
    for (size_t i = 0; i < set.size(); i++) {
        SefraClass *k = set[i];
        auto add = [&set](SefraClass *c) {
            // Refusing classes already in the set is what ends the outer loop when subclass and
            // mixin links form a cycle.
            for (SefraClass *s : set) {
                if (s == c) {
                    return;
                }
            }
            set.push_back(c);
        };
        for (SefraClassList *l = k->sub; l != nullptr; l = l->next) {
            add(l->cl);
        }
        if (k->opt != nullptr) {
            for (SefraCommandList *u = k->opt->isClassMixinOf; u != nullptr; u = u->next) {
                SefraClass *user = classOfToken(u->cmdPtr);
                if (user != nullptr) {
                    add(user);
                }
            }
        }
    }
    for (SefraClass *k : set) {
        resetInstances(k, true);
        // Objects that mix k in expand its instmixins too.
        if (k != cl && k->opt != nullptr) {
            for (SefraCommandList *u = k->opt->isObjectMixinOf; u != nullptr; u = u->next) {
                SefraObject *user = liveObjectOfCommand(u->cmdPtr);
                if (user != nullptr) {
                    resetOrders(user);
                }
            }
        }
    }
}

// The next mixin class after the frame's current one that has method
// name and whose guard passes (see interceptors.h).
Tcl_Command nextMixinMethod(Tcl_Interp *interp, SefraObject *obj, SefraMixinStackFrame *frame,
                            const char *name, SefraClass **cl, Tcl_Command *current,
                            Tcl_Obj *nameObj) {
    // Without a frame, or with a frame that has no current mixin yet, the search starts at the
    // head of the order. Otherwise it goes on behind the current one, which is how a call passes
    // from mixin to mixin.
    SefraCommandList *start = obj->mixinOrder;
    if (frame != nullptr && frame->currentCmd != nullptr) {
        // The remembered entry spares a search but may be used only while the epoch matches, as
        // each rebuild or reset frees the old list. The epoch is tested before the entry is read.
        // In any other case the current command is looked up again.
        SefraCommandList *at = frame->at != nullptr && frame->atEpoch == obj->orderEpoch &&
                                       frame->at->cmdPtr == frame->currentCmd
                                   ? frame->at
                                   : findEntry(obj->mixinOrder, frame->currentCmd);
        // The current mixin has left the order, so there is no place to go on from. Ending the
        // search avoids starting at the head again and running mixins a second time.
        if (at == nullptr) {
            return nullptr;
        }
        start = at->next;
    }
    // The hash is worked out once and reused for every mixin's method table.
    unsigned hash = nameObj != nullptr ? methodNameHash(nameObj, name) : tcla::nameHash(name);
    for (SefraCommandList *m = start; m != nullptr; m = m->next) {
        SefraClass *mixin = classOfToken(m->cmdPtr);
        if (mixin == nullptr || mixin->nsPtr == nullptr) {
            continue;
        }
        Tcl_Command found = tcla::nsFindCommandHashed(mixin->nsPtr, name, hash);
        if (found == nullptr) {
            continue;
        }
        SefraRuntimeState *rst = m->clientData != nullptr ? runtimeState(interp) : nullptr;
        // A mixin without a guard, or any mixin while a guard is being evaluated, is taken
        // straight from the live list. No Tcl code runs on this path, so no copy is needed.
        if (m->clientData == nullptr || rst->guardCount != 0) {
            *cl = mixin;
            *current = m->cmdPtr;
            if (frame != nullptr) {
                frame->at = m;  // the caller makes m's class the current one
                frame->atEpoch = obj->orderEpoch;
            }
            return found;
        }
        // The guard may change the order or destroy classes: the rest of
        // the search walks a held copy.
        std::vector<std::pair<Tcl_Command, Tcl_Obj *>> rest;
        // The copy begins at m, since the entries before it had no usable class or no such method.
        // Commands and guards are both held, so the guard's code can't free what the loop has yet
        // to visit.
        for (SefraCommandList *r = m; r != nullptr; r = r->next) {
            tcla::cmdHold(r->cmdPtr);
            Tcl_Obj *guard = static_cast<Tcl_Obj *>(r->clientData);
            if (guard != nullptr) {
                Tcl_IncrRefCount(guard);
            }
            rest.emplace_back(r->cmdPtr, guard);
        }
        Tcl_Command result = nullptr;
        for (auto &r : rest) {
            if (result != nullptr) {
                break;
            }
            SefraClass *k = classOfToken(r.first);
            Tcl_Command method = k != nullptr && k->nsPtr != nullptr
                                     ? tcla::nsFindCommand(k->nsPtr, name)
                                     : nullptr;
            if (method == nullptr) {
                continue;
            }
            if (r.second != nullptr && rst->guardCount == 0) {
                // Keeps the class record readable if the guard destroys the class. The flag has to
                // be read before the reference is returned, because that may free the record.
                k->object.refCount++;
                int passed = testGuard(obj, k, method, interp, r.second, true);
                bool gone = k->object.flags & SEFRA_RELEASED;
                releaseObjectRecord(&k->object);
                // An error in the guard counts like a failed one: the search goes on with the next
                // mixin. If M1 and M2 both have the method and M1's guard fails, M2's method is
                // returned. A class that was destroyed, or whose command now stands for another
                // class, is passed over in the same way.
                if (passed != TCL_OK || gone || classOfToken(r.first) != k ||
                    k->nsPtr == nullptr) {
                    continue;
                }
                // The guard may have redefined the method.
                method = tcla::nsFindCommand(k->nsPtr, name);
                if (method == nullptr) {
                    continue;
                }
            }
            *cl = k;
            *current = r.first;
            result = method;
        }
        // All references are returned, also for entries behind the one that was chosen. The
        // frame's remembered entry isn't updated on this path, so the next search finds its place
        // by the current command.
        for (auto &r : rest) {
            if (r.second != nullptr) {
                Tcl_DecrRefCount(r.second);
            }
            tcla::cmdRelease(r.first);
        }
        return result;
    }
    return nullptr;
}

// Registers element, a class name with or without a guard, in regs. Adding a class that is
// registered already keeps its position, and the new element decides its guard. The caller has to
// drop the orders that depend on regs.
int addMixinRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element) {
    Tcl_Obj *guard;
    Tcl_Obj *nameObj = splitGuardedElement(interp, element, &guard);
    Tcl_IncrRefCount(element);  // the class lookup may run Tcl code
    SefraClass *mixin = nullptr;
    if (classFromValue(interp, nameObj, &mixin, true) != TCL_OK || mixin == nullptr ||
        mixin->object.id == nullptr) {
        // The message reads nameObj, which may belong to element, so element is released only
        // after the message is made.
        int result = SefraErrBadVal(interp, "mixin", "a class as mixin", Tcl_GetString(nameObj));
        Tcl_DecrRefCount(element);
        return result;
    }
    SefraCommandList *entry = registrationAdd(regs, mixin->object.id, nullptr, true);
    // registrationAdd may have returned an older entry. Dropping its guard first means that adding
    // M again without a guard makes it unguarded, as setGuard would ignore the null.
    dropGuard(entry);
    setGuard(entry, guard);
    Tcl_DecrRefCount(element);
    return TCL_OK;
}

// Searches the full order, so classes that come in through instmixins or a mixin's own
// superclasses count as well as those registered on obj.
bool hasMixin(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl) {
    ensureMixinOrder(interp, obj);
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        if (classOfToken(m->cmdPtr) == cl) {
            return true;
        }
    }
    return false;
}

// Removes token, the user's command, from the back references of each mixin in regs. classRefs
// tells whether the user is a class with instmixins or an object with mixins. The registrations
// themselves stay; this keeps the mixins from pointing back to a user that no longer has them.
void unlinkMixinOfReferences(Tcl_Command token, SefraCommandList *regs, bool classRefs) {
    for (; regs != nullptr; regs = regs->next) {
        SefraClass *mixin = classOfToken(regs->cmdPtr);
        if (mixin != nullptr && mixin->opt != nullptr) {
            removeEntry(classRefs ? &mixin->opt->isClassMixinOf : &mixin->opt->isObjectMixinOf,
                        token);
        }
    }
}

// The other direction: token is the mixin's command, and it is taken out of the registrations of
// every user in backrefs. backrefs itself is only read, so it can be walked while the users' lists
// change.
void removeMixinFromUsers(Tcl_Command token, SefraCommandList *backrefs, bool classUsers) {
    for (; backrefs != nullptr; backrefs = backrefs->next) {
        if (classUsers) {
            SefraClass *user = classOfToken(backrefs->cmdPtr);
            if (user != nullptr && user->opt != nullptr &&
                removeEntry(&user->opt->instmixins, token)) {
                resetOrders(&user->object);
            }
        } else {
            SefraObject *user = liveObjectOfCommand(backrefs->cmdPtr);
            if (user != nullptr && user->opt != nullptr && removeEntry(&user->opt->mixins, token)) {
                resetOrders(user);
            }
        }
    }
}

// Drops from the users of mixin cl the filter registrations that have cl as their owner. Both
// kinds of users are found through the back references, so these must still be in place when it is
// called.
void removeFiltersOwnedByMixin(SefraClass *cl) {
    if (cl->opt == nullptr) {
        return;
    }
    for (SefraCommandList *u = cl->opt->isObjectMixinOf; u != nullptr; u = u->next) {
        SefraObject *user = liveObjectOfCommand(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr) {
            commandListDropOwnedBy(&user->opt->filters, cl);
            user->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
        }
    }
    for (SefraCommandList *u = cl->opt->isClassMixinOf; u != nullptr; u = u->next) {
        SefraClass *user = classOfToken(u->cmdPtr);
        if (user != nullptr && user->opt != nullptr) {
            commandListDropOwnedBy(&user->opt->instfilters, cl);
        }
    }
}

// Lists mixins first and then the class order, the sequence in which methods are searched. With
// intrinsicOnly the mixin order is neither listed nor built. The pattern is matched against the
// class's full command name, not its last part.
int listPrecedence(Tcl_Interp *interp, SefraObject *obj, const char *pattern, bool intrinsicOnly) {
    Tcl_ResetResult(interp);
    auto append = [&](SefraClass *cl) {
        const char *name = Tcl_GetString(cl->object.cmdName);
        if (pattern == nullptr || Tcl_StringMatch(name, pattern)) {
            Tcl_AppendElement(interp, name);
        }
    };
    if (!intrinsicOnly) {
        ensureMixinOrder(interp, obj);
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            SefraClass *cl = classOfToken(m->cmdPtr);
            if (cl != nullptr) {
                append(cl);
            }
        }
    }
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        append(l->cl);
    }
    return TCL_OK;
}

// ---------------------------------------------------------------------
// Filters

namespace {

// The owner recorded in a filter entry, as a class or (when it is a plain
// object) NULL.
inline SefraClass *ownerClass(void *owner) {
    // isClassRecord is asked before the cast, as the owner of a filter may be a plain object as
    // well as a class.
    SefraObject *o = static_cast<SefraObject *>(owner);
    return o != nullptr && isClassRecord(o) ? asClass(o) : nullptr;
}

Tcl_Command findMethodInMixinList(Tcl_Interp *interp, SefraCommandList *regs, const char *name,
                                  SefraClass **cl) {
    for (; regs != nullptr; regs = regs->next) {
        // The function has only the head of the list and can't unlink, so it skips stale entries
        // where other walks prune them.
        if (tcla::cmdEpoch(regs->cmdPtr) != 0) {
            continue;
        }
        SefraClass *mixin = classOfName(interp, Tcl_GetCommandName(interp, regs->cmdPtr));
        if (mixin == nullptr) {
            continue;
        }
        Tcl_Command cmd;
        // The owner handed back is the registered mixin itself, not the class returned by
        // searchClassMethod.
        if (searchClassMethod(mixin, name, &cmd) != nullptr) {
            *cl = mixin;
            return cmd;
        }
    }
    return nullptr;
}

// Where a filter named name is found for obj or cl: per-object mixins,
// instmixins, the object itself, then the class order; *owner gets the
// class or object that has it.
Tcl_Command findFilterMethod(Tcl_Interp *interp, const char *name, SefraObject *obj,
                             SefraClass *cl, void **owner) {
    Tcl_Command cmd;
    SefraClass *found = nullptr;
    if (obj != nullptr) {
        // An object brings its own class, so whatever was passed as cl is replaced. Callers pass
        // obj for an object's filters, or a null obj and cl for instfilters.
        cl = obj->cl;
        if (obj->opt != nullptr &&
            (cmd = findMethodInMixinList(interp, obj->opt->mixins, name, &found)) != nullptr) {
            *owner = found;
            return cmd;
        }
    }
    if (cl != nullptr && cl->opt != nullptr &&
        (cmd = findMethodInMixinList(interp, cl->opt->instmixins, name, &found)) != nullptr) {
        *owner = found;
        return cmd;
    }
    if (obj != nullptr && obj->nsPtr != nullptr &&
        (cmd = tcla::nsFindCommand(obj->nsPtr, name)) != nullptr) {
        *owner = obj;
        return cmd;
    }
    if (cl != nullptr) {
        if ((found = searchClassMethod(cl, name, &cmd)) != nullptr) {
            *owner = found;
            return cmd;
        }
        // As a last resort the class of cl is searched, so a method defined for cl as an object
        // can serve as a filter too.
        if (cl->object.cl != nullptr &&
            (found = searchClassMethod(cl->object.cl, name, &cmd)) != nullptr) {
            *owner = found;
            return cmd;
        }
    }
    return nullptr;
}

// Appends a full-list entry holding a command reference and no guard.
void fullAppend(SefraCommandList ***tail, Tcl_Command cmd, void *owner) {
    // tail is the address of the caller's own tail pointer, so one expansion goes on where the
    // previous one stopped. The entry takes its own references, and the guard is worked out later
    // by inheritFilterGuard.
    SefraCommandList *entry = sefraNew<SefraCommandList>();
    entry->cmdPtr = cmd;
    tcla::cmdHold(cmd);
    entry->clientData = nullptr;
    entry->clorobj = owner;
    ownerHold(owner);
    entry->next = nullptr;
    **tail = entry;
    *tail = &entry->next;
}

// Adds each registered filter, followed by the methods of the same name in the classes further
// along the order of its owner. If f is registered from B, whose order is B, A, and A has an f
// too, the result is B's f and then A's f, so the call can pass on from one to the other.
void expandFilterList(SefraCommandList **regs, SefraCommandList ***tail) {
    pruneStaleRegistrations(regs);
    for (SefraCommandList *f = *regs; f != nullptr; f = f->next) {
        fullAppend(tail, f->cmdPtr, f->clorobj);
        SefraObject *owner = static_cast<SefraObject *>(f->clorobj);
        SefraClass *k = owner == nullptr ? nullptr
                        : isClassRecord(owner) ? asClass(owner)
                                               : owner->cl;
        if (k == nullptr) {
            continue;
        }
        const char *name = Tcl_GetCommandName(nullptr, f->cmdPtr);
        SefraClassList *order = computeOrder(k);
        // The first class of the order is k itself. Starting behind it keeps a filter owned by
        // class k from being added twice.
        for (SefraClassList *l = order != nullptr ? order->next : nullptr; l != nullptr;
             l = l->next) {
            Tcl_Command cmd;
            if (l->cl->nsPtr != nullptr && (cmd = tcla::nsFindCommand(l->cl->nsPtr, name)) != nullptr) {
                fullAppend(tail, cmd, l->cl);
            }
        }
    }
}

// Shares the guard value through its reference count. A source that is missing or has no guard
// leaves entry as it is.
void copyGuard(SefraCommandList *entry, SefraCommandList *source) {
    if (source != nullptr && source->clientData != nullptr) {
        dropGuard(entry);
        setGuard(entry, static_cast<Tcl_Obj *>(source->clientData));
    }
}

// Finds the guard for cmd in the sequence in which the order was put together: mixins, the object,
// its classes. The first registration of cmd ends the search, even if it has no guard, so an
// unguarded one hides a guarded one further back.
void inheritFilterGuard(SefraObject *obj, SefraCommandList *entry, Tcl_Command cmd) {
    SefraCommandList *source;
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        SefraClass *mixin = classOfToken(m->cmdPtr);
        if (mixin != nullptr && mixin->opt != nullptr &&
            (source = findEntry(mixin->opt->instfilters, cmd)) != nullptr) {
            copyGuard(entry, source);
            return;
        }
    }
    if (obj->opt != nullptr && (source = findEntry(obj->opt->filters, cmd)) != nullptr) {
        copyGuard(entry, source);
        return;
    }
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        if (l->cl->opt != nullptr && (source = findEntry(l->cl->opt->instfilters, cmd)) != nullptr) {
            copyGuard(entry, source);
            return;
        }
    }
    // Filters added for a superclass have no registration of their own and take the guard of the
    // first filter of that name in the order. If B's f has guard g, A's f behind it gets g too.
    // entry is linked in already, so it may find itself; its guard is still null then, and nothing
    // is copied.
    const char *name = Tcl_GetCommandName(nullptr, cmd);
    copyGuard(entry, findRegistrationByName(name, obj->filterOrder));
}

// Whether the filter cmd already runs on obj at entry from or below it.
bool filterActive(SefraRuntimeState *rst, SefraCallStackEntry *from, SefraObject *obj,
                  Tcl_Command cmd) {
    // The walk ends at the bottom element of the stack, which stands for no call.
    for (SefraCallStackEntry *e = from; e != nullptr && e != rst->callStack; e = e->below) {
        if (e->self == obj && e->cmdPtr == cmd && e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Computes obj's filter order: the instfilters of its mixins, its own
// filters, then the instfilters of its precedence order; each filter at
// its last place.
void buildFilterOrder(Tcl_Interp *interp, SefraObject *obj) {
    commandListFree(obj->filterOrder, true);
    obj->filterOrder = nullptr;
    obj->orderEpoch++;
    // Invalid while it is rebuilt (an outdated epoch leaves VALID set).
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
    // Noted before the work starts, so a change of the epoch during the rebuild would leave this
    // order outdated, not current.
    obj->filterEpoch = runtimeState(interp)->filterEpoch;
    // The mixin order has to be there first: it supplies the mixins whose instfilters open the
    // list, and inheritFilterGuard reads it again for the guards.
    ensureMixinOrder(interp, obj);
    SefraCommandList *full = nullptr;
    SefraCommandList **tail = &full;
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        SefraClass *mixin = classOfToken(m->cmdPtr);
        if (mixin != nullptr && mixin->opt != nullptr && mixin->opt->instfilters != nullptr) {
            expandFilterList(&mixin->opt->instfilters, &tail);
        }
    }
    if (obj->opt != nullptr) {
        expandFilterList(&obj->opt->filters, &tail);
    }
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        if (l->cl->opt != nullptr && l->cl->opt->instfilters != nullptr) {
            expandFilterList(&l->cl->opt->instfilters, &tail);
        }
    }
    SefraCommandList **orderTail = &obj->filterOrder;
    for (SefraCommandList *e = full; e != nullptr; e = e->next) {
        // The search covers only what follows e, so the last of several equal commands survives. A
        // sequence f, g, f becomes g, f.
        if (findEntry(e->next, e->cmdPtr) != nullptr) {
            continue;  // the last occurrence decides the position
        }
        SefraCommandList *entry = sefraNew<SefraCommandList>();
        entry->cmdPtr = e->cmdPtr;
        tcla::cmdHold(entry->cmdPtr);
        entry->clientData = nullptr;
        entry->clorobj = e->clorobj;
        ownerHold(entry->clorobj);
        entry->next = nullptr;
        // The name is kept as a Tcl value so that nextFilterMethod can hand it out without making
        // a new one for every call.
        entry->nameObj = Tcl_NewStringObj(Tcl_GetCommandName(interp, entry->cmdPtr), -1);
        Tcl_IncrRefCount(entry->nameObj);
        *orderTail = entry;
        orderTail = &entry->next;
        // Called only after the entry is linked, with every earlier entry guarded already, because
        // the lookup by name reads the order built so far.
        inheritFilterGuard(obj, entry, entry->cmdPtr);
    }
    commandListFree(full, true);
}

// Whether obj's filter order is valid and not older than a change of the
// instfilters its mixin classes bring.
static bool filterOrderCurrent(Tcl_Interp *interp, const SefraObject *obj) {
    if (!(obj->flags & SEFRA_FILTER_ORDER_VALID)) {
        return false;
    }
    // The instfilters of the mixin classes may have changed since.
    return !(obj->flags & SEFRA_MIXIN_ORDER_DEFINED) ||
           obj->filterEpoch == runtimeState(interp)->filterEpoch;
}

void ensureFilterOrder(Tcl_Interp *interp, SefraObject *obj) {
    if (filterOrderCurrent(interp, obj)) {
        SEFRA_ASSERT(objectOrdersSound(obj));
        return;
    }
    buildFilterOrder(interp, obj);
    markOrderValid(obj, SEFRA_FILTER_ORDER_VALID, SEFRA_FILTER_ORDER_DEFINED,
                   obj->filterOrder != nullptr);
}

// Frees the list right away, unlike the places that only clear VALID. The epoch has to advance
// with it, since frames may remember one of the freed entries.
void resetFilterOrder(SefraObject *obj) {
    commandListFree(obj->filterOrder, true);
    obj->filterOrder = nullptr;
    obj->orderEpoch++;
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
}

// Finds the method first and registers its command, so a filter must exist before it can be added.
// Either obj or cl has to be given: without obj, the error message reads the name of cl.
int addFilterRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element,
                          SefraObject *obj, SefraClass *cl) {
    Tcl_Obj *guard;
    Tcl_Obj *nameObj = splitGuardedElement(interp, element, &guard);
    const char *name = Tcl_GetString(nameObj);
    void *owner = nullptr;
    Tcl_Command cmd = findFilterMethod(interp, name, obj, cl, &owner);
    if (cmd == nullptr) {
        if (obj != nullptr) {
            return SefraVarErrMsg(interp, "filter: can't find filterproc on: ",
                                  Tcl_GetString(obj->cmdName), " - proc: ", name, nullptr);
        }
        return SefraVarErrMsg(interp, "instfilter: can't find filterproc on: ",
                              Tcl_GetString(cl->object.cmdName), " - proc: ", name, nullptr);
    }
    SefraCommandList *entry = registrationAdd(regs, cmd, owner, true);
    // The entry may be an older one for the same command. Its guard goes first, so registering the
    // filter again without a guard removes the old condition.
    dropGuard(entry);
    setGuard(entry, guard);
    return TCL_OK;
}

// Looks every filter registration up again, after mixins or the
// hierarchy changed: an entry follows the method it now finds, or goes.
void refreshFilterRegistrations(Tcl_Interp *interp, SefraCommandList **regs, SefraObject *obj,
                                SefraClass *cl) {
    // Stale entries go first, so the lookups below start from commands whose names can still be
    // read.
    pruneStaleRegistrations(regs);
    for (SefraCommandList **link = regs; *link != nullptr;) {
        SefraCommandList *entry = *link;
        void *owner = nullptr;
        Tcl_Command cmd =
            findFilterMethod(interp, Tcl_GetCommandName(interp, entry->cmdPtr), obj, cl, &owner);
        if (cmd == nullptr) {
            *link = entry->next;
            freeEntry(entry, true);
            continue;
        }
        // The entry is changed in place, so its position and its guard carry over to the method
        // that is found now.
        if (cmd != entry->cmdPtr) {
            tcla::cmdHold(cmd);
            tcla::cmdRelease(entry->cmdPtr);
            entry->cmdPtr = cmd;
        }
        // The new owner is often the old one. Holding before releasing keeps its count from
        // touching zero in between.
        ownerHold(owner);
        ownerRelease(entry->clorobj);
        entry->clorobj = owner;
        link = &entry->next;
    }
    // A changed command may now occur twice: the first registration stays.
    for (SefraCommandList *e = *regs; e != nullptr; e = e->next) {
        SefraCommandList *dup;
        // The loop repeats because a command may occur more than twice. Only entries behind e are
        // removed, so f, g, f becomes f, g and the guard of the first f is the one that stays.
        while ((dup = findEntry(e->next, e->cmdPtr)) != nullptr) {
            registrationUnlink(regs, dup);
            freeEntry(dup, true);
        }
    }
}

void invalidateFilterOrders(Tcl_Interp *interp, SefraClass *cl) {
    // Objects that use cl, or a class below it, as a mixin or instmixin
    // see the change through the epoch.
    runtimeState(interp)->filterEpoch++;
    SefraClassList *closure = subclassClosure(cl);
    if (closure == nullptr) {
        classListAdd(&closure, cl);
    }
    // For cl and each class below it, the class's own instfilters are looked up again, and then
    // every instance loses its order and has its own filters looked up too. An object's filter may
    // be a method of its class, so a change there can move or remove it.
    for (SefraClassList *l = closure; l != nullptr; l = l->next) {
        SefraClass *d = l->cl;
        if (d->opt != nullptr) {
            refreshFilterRegistrations(interp, &d->opt->instfilters, nullptr, d);
        }
        classForEachInstance(d, [interp](SefraObject *inst) {
            resetFilterOrder(inst);
            if (inst->opt != nullptr) {
                refreshFilterRegistrations(interp, &inst->opt->filters, inst, nullptr);
            }
        });
    }
    classListFree(closure);
}

// The next live filter after the frame's current one that is not
// running already in an outer chain (see interceptors.h).
Tcl_Command nextFilterMethod(Tcl_Interp *interp, SefraObject *obj, SefraFilterStackFrame *frame,
                             Tcl_Command *current, SefraClass **cl, Tcl_Obj **name) {
    *current = nullptr;
    // Unlike nextMixinMethod, this search evaluates no guard and so runs no Tcl code. That is why
    // it can walk the live list without a copy.
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCommandList *start = obj->filterOrder;
    if (frame != nullptr && frame->currentCmd != nullptr) {
        SefraCommandList *at = frame->at != nullptr && frame->atEpoch == obj->orderEpoch &&
                                       frame->at->cmdPtr == frame->currentCmd
                                   ? frame->at
                                   : findEntry(obj->filterOrder, frame->currentCmd);
        // The current filter is no longer in the order, so the chain ends here instead of
        // beginning again with filters that have already run.
        if (at == nullptr) {
            return nullptr;
        }
        start = at->next;
    }
    // Only filters of outer chains can be running: the filters of this
    // chain above its first entry come before the current one.
    SefraCallStackEntry *from = rst->callStackTop;
    if (frame != nullptr && frame->head != nullptr) {
        from = frame->head->below;
    }
    for (SefraCommandList *f = start; f != nullptr; f = f->next) {
        // The order may be older than the end of a command or an owner, and is not rebuilt in the
        // middle of a chain. Such entries are passed over here.
        if (tcla::cmdEpoch(f->cmdPtr) != 0 || ownerReleased(f->clorobj)) {
            continue;
        }
        // A filter that calls a method on the same object would meet itself again and recurse
        // without end. It is skipped for as long as an outer chain is running it on obj.
        if (filterActive(rst, from, obj, f->cmdPtr)) {
            if (frame != nullptr) {
                // The skipped filter still becomes the current one, so a later search in this
                // frame goes on behind it even if nothing else was found.
                frame->currentCmd = f->cmdPtr;
                frame->at = f;
                frame->atEpoch = obj->orderEpoch;
            }
            continue;
        }
        if (frame != nullptr) {
            frame->at = f;  // the caller makes f the current filter
            frame->atEpoch = obj->orderEpoch;
        }
        *cl = ownerClass(f->clorobj);
        *current = f->cmdPtr;
        if (name != nullptr) {
            *name = f->nameObj;
        }
        return f->cmdPtr;
    }
    return nullptr;
}

// Works on a registration list as well as on a computed order. withGuards takes precedence over
// qualified: a filter without a guard is then listed by its simple name.
int listFilters(Tcl_Interp *interp, SefraCommandList *list, const char *pattern, bool withGuards,
                bool qualified) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    for (; list != nullptr; list = list->next) {
        const char *name = Tcl_GetCommandName(interp, list->cmdPtr);
        if (pattern != nullptr && !Tcl_StringMatch(name, pattern)) {
            continue;
        }
        Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
        if (withGuards && list->clientData != nullptr) {
            Tcl_Obj *words[3] = {nameObj, globalName(rst, kGnGuard),
                                 static_cast<Tcl_Obj *>(list->clientData)};
            Tcl_ListObjAppendElement(interp, result, Tcl_NewListObj(3, words));
        } else if (!withGuards && qualified) {
            SefraObject *owner = static_cast<SefraObject *>(list->clorobj);
            SefraClass *cl = ownerClass(owner);
            Tcl_ListObjAppendElement(
                interp, result,
                procQualifier(interp, name, cl != nullptr ? nullptr : owner, cl, list->cmdPtr));
            // nameObj was not put into the list on this path. It has no references yet, so raising
            // and lowering the count is what frees it.
            Tcl_IncrRefCount(nameObj);
            Tcl_DecrRefCount(nameObj);
        } else {
            Tcl_ListObjAppendElement(interp, result, nameObj);
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// filtersearch and procsearch

int filtersearchMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    Tcl_ResetResult(interp);
    ensureFilterOrder(interp, obj);
    // DEFINED was brought up to date just above, so a clear bit means that obj has no filters and
    // the result stays empty.
    if (!(obj->flags & SEFRA_FILTER_ORDER_DEFINED)) {
        return TCL_OK;
    }
    const char *name = Tcl_GetString(objv[1]);
    // Filters are matched by simple name, and the first in the order is reported, the one that
    // would run first. An unknown name gives an empty result, not an error.
    SefraCommandList *entry = findRegistrationByName(name, obj->filterOrder);
    if (entry != nullptr) {
        SefraObject *owner = static_cast<SefraObject *>(entry->clorobj);
        SefraClass *cl = ownerClass(owner);
        Tcl_SetObjResult(interp, procQualifier(interp, name, cl != nullptr ? nullptr : owner, cl,
                                               entry->cmdPtr));
    }
    return TCL_OK;
}

// "procsearch name": the qualified name of the method a call of name
// runs, searched in the mixins, the object, then its classes; empty
// when there is none.
int procsearchMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    Tcl_ResetResult(interp);
    ensureMixinOrder(interp, obj);
    const char *name = Tcl_GetString(objv[1]);
    Tcl_Command cmd = nullptr;
    SefraClass *ownerCl = nullptr;
    SefraObject *ownerObj = nullptr;
    if (obj->flags & SEFRA_MIXIN_ORDER_DEFINED) {
        // Guards are not looked at, so a mixin's method is reported even if its guard would turn
        // the call away.
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr && cmd == nullptr; m = m->next) {
            if (tcla::cmdEpoch(m->cmdPtr) != 0) {
                continue;
            }
            SefraClass *mixin = classOfName(interp, Tcl_GetCommandName(interp, m->cmdPtr));
            if (mixin != nullptr) {
                ownerCl = searchClassMethod(mixin, name, &cmd);
            }
        }
    }
    // Each step runs only while cmd is null, so the first place that has the method wins. It also
    // leaves just one of ownerObj and ownerCl set, which is what tells procQualifier whether the
    // method belongs to an object or to a class.
    if (cmd == nullptr && obj->nsPtr != nullptr &&
        (cmd = tcla::nsFindCommand(obj->nsPtr, name)) != nullptr) {
        ownerObj = obj;
    }
    if (cmd == nullptr && obj->cl != nullptr) {
        ownerCl = searchClassMethod(obj->cl, name, &cmd);
    }
    if (cmd != nullptr) {
        Tcl_SetObjResult(interp, procQualifier(interp, Tcl_GetCommandName(interp, cmd), ownerObj,
                                               ownerCl, cmd));
    }
    return TCL_OK;
}
