// callchain.cpp --
//
// Orders are rebuilt from the registrations lazily, when dispatch or a
// query finds their VALID bit clear. Guards evaluate Tcl code, which may
// change any registration or order: every walk that evaluates a guard
// walks a held copy, never the live list.
//
// The chains are kept in a small table of the state, one per slot, the
// slot chosen by the object and the name value. A chain holds its object
// record and its name, so neither address is reused while it is kept; a
// new chain for a slot replaces the old one, which lives on while
// activations use it.

#include "callchain.h"

#include <vector>

#include "checks.h"
#include "hierarchy.h"
#include "memory.h"
#include "methodnames.h"
#include "objects.h"
#include "records.h"
#include "registrations.h"
#include "tclAdapter.h"

namespace {

// The method name (hashed as hash) in the live mixin class of the
// mixin-order entry m, with the class in *mixin; NULL when there is none.
inline Tcl_Command mixinMethod(const SefraCommandList *m, const char *name, unsigned hash,
                               SefraClass **mixin) {
    *mixin = classOfToken(m->cmdPtr);
    if (*mixin == nullptr || (*mixin)->nsPtr == nullptr) {
        return nullptr;
    }
    return tcla::nsFindCommandHashed((*mixin)->nsPtr, name, hash);
}

// Enough for the methods of some hundreds of objects called in turn.
constexpr unsigned kChainSlotBits = 10;
constexpr unsigned kChainSlots = 1u << kChainSlotBits;

// The cache: the chains, and per slot the object and name of the last
// miss in it, compared only (weak; a freed address at worst builds a
// chain early). An object and name hashed to slot i may have their chain
// in chains[i] or chains[i + 1], so that two that meet in a slot do not
// evict each other at every call. The runtime state points at chains,
// the first member.
struct ChainTable {
    SefraCallChain *chains[kChainSlots + 1];
    const void *missObj[kChainSlots];
    const void *missName[kChainSlots];
};

// A multiplicative hash of both addresses: objects of one size and
// literals of one script lie at regular strides, which the high bits of
// the product spread over the table.
inline unsigned slotOf(const SefraObject *obj, const Tcl_Obj *name) {
    uint64_t key = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(obj)) >> 4) *
                       0x9E3779B97F4A7C15ull ^
                   (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) >> 4);
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<unsigned>(key >> (64 - kChainSlotBits));
}

// The steps for obj and name, or false when a guard decides (not cached).
bool collectSteps(SefraObject *obj, const char *name,
                  std::vector<SefraCallChainStep> *steps) {
    // Only when a chain is built: the name's hash is computed here.
    unsigned hash = tcla::nameHash(name);
    if ((obj->flags & kMixinOrderBits) == kMixinOrderBits) {
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            SefraClass *mixin;
            Tcl_Command found = mixinMethod(m, name, hash, &mixin);
            if (found == nullptr) {
                continue;
            }
            if (m->clientData != nullptr) {
                return false;  // guarded
            }
            steps->push_back({found, mixin, m->cmdPtr, m});
        }
    }
    if (obj->nsPtr != nullptr) {
        Tcl_Command found = tcla::nsFindCommandHashed(obj->nsPtr, name, hash);
        if (found != nullptr) {
            steps->push_back({found, nullptr, nullptr, nullptr});
        }
    }
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        if (l->cl->nsPtr == nullptr) {
            continue;
        }
        Tcl_Command found = tcla::nsFindCommandHashed(l->cl->nsPtr, name, hash);
        if (found != nullptr) {
            steps->push_back({found, l->cl, nullptr, nullptr});
        }
    }
    return true;
}

__attribute__((noinline)) SefraCallChain *buildChain(SefraObject *obj, Tcl_Obj *nameObj, const char *name) {
    // Read before the search, which may compute an order (and so move the
    // epoch): a chain is never newer than what it saw.
    unsigned long lookupEpoch = tcla::lookupEpoch.load(std::memory_order_relaxed);
    uint32_t orderEpoch = obj->orderEpoch;
    std::vector<SefraCallChainStep> steps;
    if (!collectSteps(obj, name, &steps)) {
        return nullptr;
    }
    size_t count = steps.size();
    size_t size = sizeof(SefraCallChain) + sizeof(SefraCallChainStep) * (count > 0 ? count - 1 : 0);
    SefraCallChain *chain = static_cast<SefraCallChain *>(sefraAllocRaw(size));
    chain->refCount = 1;  // the slot's
    chain->obj = obj;
    obj->refCount++;
    chain->name = nameObj;
    Tcl_IncrRefCount(nameObj);
    chain->lookupEpoch = lookupEpoch;
    chain->orderEpoch = orderEpoch;
    chain->count = static_cast<int>(count);
    chain->mixinCount = 0;
    while (chain->mixinCount < chain->count && steps[chain->mixinCount].mixinToken != nullptr) {
        chain->mixinCount++;
    }
    for (size_t i = 0; i < count; i++) {
        chain->steps[i] = steps[i];
        tcla::cmdHold(steps[i].cmd);
    }
    return chain;
}

}  // namespace

namespace {

// A new chain for the slot, which then holds it first: the slot's own
// chain moves to the second place, or is replaced if it is the outdated
// chain of the same object and name.
__attribute__((noinline)) SefraCallChain *refillSlot(SefraRuntimeState *rst, SefraCallChain **slot,
                                                     SefraObject *obj, Tcl_Obj *nameObj,
                                                     const char *name) {
    if (rst->chainCache == nullptr) {
        rst->chainCache = sefraNew<ChainTable>()->chains;
        slot = &rst->chainCache[slotOf(obj, nameObj)];
    }
    if (!(obj->flags & SEFRA_MIXIN_ORDER_VALID) || (obj->flags & SEFRA_DESTROYED) ||
        obj->teardown == nullptr) {
        return nullptr;
    }
    // A chain is built on the second miss in a row for the same object and
    // name in a slot. Calls that each meet another object (many objects
    // called in turn, or short-lived ones) would build a chain per call
    // and never use it again; they take the search instead.
    ChainTable *table = reinterpret_cast<ChainTable *>(rst->chainCache);
    unsigned at = static_cast<unsigned>(slot - rst->chainCache);
    if (table->missObj[at] != obj || table->missName[at] != nameObj) {
        table->missObj[at] = obj;
        table->missName[at] = nameObj;
        return nullptr;
    }
    SefraCallChain *fresh = buildChain(obj, nameObj, name);
    if (fresh == nullptr) {
        return nullptr;
    }
    SefraCallChain *old;
    if (slot[0] != nullptr && slot[0]->obj == obj && slot[0]->name == nameObj) {
        old = slot[0];
    } else {
        old = slot[1];
        slot[1] = slot[0];
    }
    slot[0] = fresh;
    if (old != nullptr) {
        callChainRelease(old);
    }
    return fresh;
}

}  // namespace

namespace {

__attribute__((always_inline)) inline SefraCallChain *lookupChain(SefraRuntimeState *rst,
                                                                  SefraObject *obj,
                                                                  Tcl_Obj *nameObj,
                                                                  const char *name) {
    static SefraCallChain *none[2] = {nullptr, nullptr};
    SefraCallChain **slot =
        rst->chainCache != nullptr ? &rst->chainCache[slotOf(obj, nameObj)] : none;
    SefraCallChain *chain = slot[0];
    if (__builtin_expect(chain != nullptr && chain->obj == obj && chain->name == nameObj &&
                             callChainValid(chain),
                         1)) {
        return chain;
    }
    chain = slot[1];
    if (chain != nullptr && chain->obj == obj && chain->name == nameObj &&
        callChainValid(chain)) {
        return chain;
    }
    return refillSlot(rst, slot, obj, nameObj, name);
}

}  // namespace

SefraCallChain *callChainFor(SefraRuntimeState *rst, SefraObject *obj, Tcl_Obj *nameObj,
                             const char *name) {
    return lookupChain(rst, obj, nameObj, name);
}

int callChainPosition(const SefraCallChain *chain, Tcl_Command cmd, SefraClass *cl, bool mixin) {
    for (int i = 0; i < chain->count; i++) {
        const SefraCallChainStep &step = chain->steps[i];
        if (step.cmd == cmd) {
            return step.cl == cl && (step.mixinToken != nullptr) == mixin ? i : -1;
        }
    }
    return -1;
}

int callChainStepAfter(const SefraCallChain *chain, const SefraCallStackEntry *e) {
    int at = callChainPosition(chain, e->cmdPtr, e->cl, e->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN);
    if (at < 0) {
        return -1;
    }
    // The search takes mixin methods after the mixin frame's current one
    // and then goes on past the mixins: the chain answers only when that
    // frame is where the chain says (a method may have called next twice).
    SefraMixinStackFrame *mixinFrame = e->mixinFrame;
    if (mixinFrame != nullptr) {
        int last = at < chain->mixinCount ? at : chain->mixinCount - 1;
        Tcl_Command expected = last >= 0 ? chain->steps[last].mixinToken : nullptr;
        if (mixinFrame->currentCmd != expected) {
            return -1;
        }
    } else if (at + 1 < chain->mixinCount) {
        return -1;  // the search would not look at the mixins
    }
    return at + 1;
}

const SefraCallChainStep *callChainNextStepSlow(SefraRuntimeState *rst, SefraCallStackEntry *e,
                                                SefraCallChain **chainOut, int *stepOut) {
    SefraObject *obj = e->self;
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if ((obj->flags & kBothValid) != kBothValid) {
        return nullptr;  // the search brings them up to date
    }
    Tcl_Obj *name = e->nameObj;
    SefraCallChain *chain =
        lookupChain(rst, obj, name, name->bytes != nullptr ? name->bytes : Tcl_GetString(name));
    int step;
    if (chain == nullptr || (step = callChainStepAfter(chain, e)) < 0 || step >= chain->count) {
        return nullptr;
    }
    const SefraCallChainStep *next = &chain->steps[step];
    if (!callChainStepLive(next)) {
        return nullptr;
    }
    *chainOut = chain;
    *stepOut = step;
    return next;
}

void callChainFree(SefraCallChain *chain) {
    for (int i = 0; i < chain->count; i++) {
        tcla::cmdRelease(chain->steps[i].cmd);
    }
    Tcl_DecrRefCount(chain->name);
    releaseObjectRecord(chain->obj);
    sefraFree(chain);
}

void callChainCacheClear(SefraRuntimeState *rst) {
    if (rst->chainCache == nullptr) {
        return;
    }
    for (unsigned i = 0; i < kChainSlots + 1; i++) {
        SefraCallChain *chain = rst->chainCache[i];
        if (chain != nullptr) {
            rst->chainCache[i] = nullptr;
            callChainRelease(chain);
        }
    }
    sefraFree(reinterpret_cast<ChainTable *>(rst->chainCache));
    rst->chainCache = nullptr;
}

// ---------------------------------------------------------------------
// Mixins

namespace {

struct FullEntry {
    SefraClass *cl;
    Tcl_Obj *guard;  // borrowed from the registration while the order is built
};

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
            if (p == rst->theObject) {
                continue;
            }
            if (p->opt != nullptr && p->opt->instmixins != nullptr) {
                bool seen = false;
                for (SefraClass *c : *check) {
                    seen = seen || c == p;
                }
                if (!seen) {
                    check->push_back(p);
                    expandMixinList(rst, &p->opt->instmixins, full, check);
                }
            }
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
    obj->orderEpoch++;
    std::vector<FullEntry> full;
    if (obj->opt != nullptr) {
        std::vector<SefraClass *> check;
        expandMixinList(rst, &obj->opt->mixins, &full, &check);
    }
    SefraClassList *own = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr;
    for (SefraClassList *l = own; l != nullptr; l = l->next) {
        if (l->cl->opt != nullptr && l->cl->opt->instmixins != nullptr) {
            std::vector<SefraClass *> check;
            expandMixinList(rst, &l->cl->opt->instmixins, &full, &check);
        }
    }
    SefraCommandList **tail = &obj->mixinOrder;
    for (size_t i = 0; i < full.size(); i++) {
        SefraClass *k = full[i].cl;
        bool later = false;
        for (size_t j = i + 1; j < full.size() && !later; j++) {
            later = full[j].cl == k;
        }
        if (later || classListContains(own, k) || k->object.id == nullptr) {
            continue;
        }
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
    obj->flags |= valid;
    if (nonEmpty) {
        obj->flags |= defined;
    } else {
        obj->flags &= static_cast<uint16_t>(~defined);
    }
}

void ensureMixinOrder(Tcl_Interp *interp, SefraObject *obj) {
    if (obj->flags & SEFRA_MIXIN_ORDER_VALID) {
        SEFRA_ASSERT(objectOrdersSound(obj));
        return;
    }
    buildMixinOrder(interp, obj);
    markOrderValid(obj, SEFRA_MIXIN_ORDER_VALID, SEFRA_MIXIN_ORDER_DEFINED,
                   obj->mixinOrder != nullptr);
}

// Frees one of obj's orders and clears its VALID bit; the order epoch
// tells the chains built on it.
static void dropOrder(SefraObject *obj, SefraCommandList **order, uint16_t valid) {
    commandListFree(*order, true);
    *order = nullptr;
    obj->orderEpoch++;
    obj->flags &= static_cast<uint16_t>(~valid);
}

void resetMixinOrder(SefraObject *obj) {
    dropOrder(obj, &obj->mixinOrder, SEFRA_MIXIN_ORDER_VALID);
}

// An object's orders may hold what changed; the filter order depends on
// the mixin order (instfilters of mixin classes), so both go.
void resetOrders(SefraObject *obj) {
    resetMixinOrder(obj);
    obj->flags &= static_cast<uint16_t>(~SEFRA_FILTER_ORDER_VALID);
}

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
    SefraClassList *closure = subclassClosureOrSelf(cl);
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
    for (size_t i = 0; i < set.size(); i++) {
        SefraClass *k = set[i];
        auto add = [&set](SefraClass *c) {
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

// Where a walk of order resumes after the frame's current entry (the
// position the last walk left in the frame while the order is unchanged,
// else found by its command): the order's start without a current entry,
// NULL with *lost set when the current entry is gone from the order.
template <typename Frame>
SefraCommandList *resumeAfter(const SefraObject *obj, SefraCommandList *order, const Frame *frame,
                              bool *lost) {
    *lost = false;
    if (frame == nullptr || frame->currentCmd == nullptr) {
        return order;
    }
    SefraCommandList *at = frame->at != nullptr && frame->atEpoch == obj->orderEpoch &&
                                   frame->at->cmdPtr == frame->currentCmd
                               ? frame->at
                               : registrationFind(order, frame->currentCmd);
    if (at == nullptr) {
        *lost = true;
        return nullptr;
    }
    return at->next;
}

// The next mixin class after the frame's current one that has method
// name and whose guard passes (see callchain.h).
Tcl_Command nextMixinMethod(Tcl_Interp *interp, SefraObject *obj, SefraMixinStackFrame *frame,
                            const char *name, SefraClass **cl, Tcl_Command *current,
                            Tcl_Obj *nameObj) {
    bool lost;
    SefraCommandList *start = resumeAfter(obj, obj->mixinOrder, frame, &lost);
    if (lost) {
        return nullptr;
    }
    unsigned hash = nameObj != nullptr ? methodNameHash(nameObj, name) : tcla::nameHash(name);
    for (SefraCommandList *m = start; m != nullptr; m = m->next) {
        SefraClass *mixin;
        Tcl_Command found = mixinMethod(m, name, hash, &mixin);
        if (found == nullptr) {
            continue;
        }
        SefraRuntimeState *rst = m->clientData != nullptr ? runtimeState(interp) : nullptr;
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
                k->object.refCount++;
                int passed = testGuard(obj, k, method, interp, r.second, true);
                bool gone = k->object.flags & SEFRA_RELEASED;
                releaseObjectRecord(&k->object);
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

// ---------------------------------------------------------------------
// Filters

namespace {


Tcl_Command findMethodInMixinList(Tcl_Interp *interp, SefraCommandList *regs, const char *name,
                                  SefraClass **cl) {
    for (; regs != nullptr; regs = regs->next) {
        if (tcla::cmdEpoch(regs->cmdPtr) != 0) {
            continue;
        }
        SefraClass *mixin = classOfName(interp, Tcl_GetCommandName(interp, regs->cmdPtr));
        if (mixin == nullptr) {
            continue;
        }
        Tcl_Command cmd;
        if (searchClassMethod(mixin, name, &cmd) != nullptr) {
            *cl = mixin;
            return cmd;
        }
    }
    return nullptr;
}


// Appends a full-list entry holding a command reference and no guard.
void fullAppend(SefraCommandList ***tail, Tcl_Command cmd, void *owner) {
    SefraCommandList *entry = registrationNew(cmd, owner);
    **tail = entry;
    *tail = &entry->next;
}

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
        for (SefraClassList *l = order != nullptr ? order->next : nullptr; l != nullptr;
             l = l->next) {
            Tcl_Command cmd;
            if (l->cl->nsPtr != nullptr && (cmd = tcla::nsFindCommand(l->cl->nsPtr, name)) != nullptr) {
                fullAppend(tail, cmd, l->cl);
            }
        }
    }
}

void copyGuard(SefraCommandList *entry, SefraCommandList *source) {
    if (source != nullptr && source->clientData != nullptr) {
        dropGuard(entry);
        setGuard(entry, static_cast<Tcl_Obj *>(source->clientData));
    }
}

void inheritFilterGuard(SefraObject *obj, SefraCommandList *entry, Tcl_Command cmd) {
    SefraCommandList *source;
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        SefraClass *mixin = classOfToken(m->cmdPtr);
        if (mixin != nullptr && mixin->opt != nullptr &&
            (source = registrationFind(mixin->opt->instfilters, cmd)) != nullptr) {
            copyGuard(entry, source);
            return;
        }
    }
    if (obj->opt != nullptr && (source = registrationFind(obj->opt->filters, cmd)) != nullptr) {
        copyGuard(entry, source);
        return;
    }
    for (SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr; l != nullptr;
         l = l->next) {
        if (l->cl->opt != nullptr && (source = registrationFind(l->cl->opt->instfilters, cmd)) != nullptr) {
            copyGuard(entry, source);
            return;
        }
    }
    const char *name = Tcl_GetCommandName(nullptr, cmd);
    copyGuard(entry, findRegistrationByName(name, obj->filterOrder));
}

// Whether the filter cmd already runs on obj at entry from or below it.
bool filterActive(SefraRuntimeState *rst, SefraCallStackEntry *from, SefraObject *obj,
                  Tcl_Command cmd) {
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
    obj->filterEpoch = runtimeState(interp)->filterEpoch;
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
        if (registrationFind(e->next, e->cmdPtr) != nullptr) {
            continue;  // the last occurrence decides the position
        }
        SefraCommandList *entry = sefraNew<SefraCommandList>();
        entry->cmdPtr = e->cmdPtr;
        tcla::cmdHold(entry->cmdPtr);
        entry->clientData = nullptr;
        entry->clorobj = e->clorobj;
        ownerHold(entry->clorobj);
        entry->next = nullptr;
        entry->nameObj = Tcl_NewStringObj(Tcl_GetCommandName(interp, entry->cmdPtr), -1);
        Tcl_IncrRefCount(entry->nameObj);
        *orderTail = entry;
        orderTail = &entry->next;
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

void resetFilterOrder(SefraObject *obj) {
    dropOrder(obj, &obj->filterOrder, SEFRA_FILTER_ORDER_VALID);
}

// Where a filter named name is found for obj or cl: per-object mixins,
// instmixins, the object itself, then the class order; *owner gets the
// class or object that has it.
Tcl_Command findFilterMethod(Tcl_Interp *interp, const char *name, SefraObject *obj,
                             SefraClass *cl, void **owner) {
    Tcl_Command cmd;
    SefraClass *found = nullptr;
    if (obj != nullptr) {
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
        if (cl->object.cl != nullptr &&
            (found = searchClassMethod(cl->object.cl, name, &cmd)) != nullptr) {
            *owner = found;
            return cmd;
        }
    }
    return nullptr;
}

// Looks every filter registration up again, after mixins or the
// hierarchy changed: an entry follows the method it now finds, or goes.
void refreshFilterRegistrations(Tcl_Interp *interp, SefraCommandList **regs, SefraObject *obj,
                                SefraClass *cl) {
    pruneStaleRegistrations(regs);
    for (SefraCommandList **link = regs; *link != nullptr;) {
        SefraCommandList *entry = *link;
        void *owner = nullptr;
        Tcl_Command cmd =
            findFilterMethod(interp, Tcl_GetCommandName(interp, entry->cmdPtr), obj, cl, &owner);
        if (cmd == nullptr) {
            *link = entry->next;
            registrationFree(entry, true);
            continue;
        }
        if (cmd != entry->cmdPtr) {
            tcla::cmdHold(cmd);
            tcla::cmdRelease(entry->cmdPtr);
            entry->cmdPtr = cmd;
        }
        ownerHold(owner);
        ownerRelease(entry->clorobj);
        entry->clorobj = owner;
        link = &entry->next;
    }
    // A changed command may now occur twice: the first registration stays.
    for (SefraCommandList *e = *regs; e != nullptr; e = e->next) {
        SefraCommandList *dup;
        while ((dup = registrationFind(e->next, e->cmdPtr)) != nullptr) {
            registrationUnlink(regs, dup);
            registrationFree(dup, true);
        }
    }
}

void invalidateFilterOrders(Tcl_Interp *interp, SefraClass *cl) {
    // Objects that use cl, or a class below it, as a mixin or instmixin
    // see the change through the epoch.
    runtimeState(interp)->filterEpoch++;
    SefraClassList *closure = subclassClosureOrSelf(cl);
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
// running already in an outer chain (see callchain.h).
Tcl_Command nextFilterMethod(Tcl_Interp *interp, SefraObject *obj, SefraFilterStackFrame *frame,
                             Tcl_Command *current, SefraClass **cl, Tcl_Obj **name) {
    *current = nullptr;
    SefraRuntimeState *rst = runtimeState(interp);
    bool lost;
    SefraCommandList *start = resumeAfter(obj, obj->filterOrder, frame, &lost);
    if (lost) {
        return nullptr;
    }
    // Only filters of outer chains can be running: the filters of this
    // chain above its first entry come before the current one.
    SefraCallStackEntry *from = rst->callStackTop;
    if (frame != nullptr && frame->head != nullptr) {
        from = frame->head->below;
    }
    for (SefraCommandList *f = start; f != nullptr; f = f->next) {
        if (tcla::cmdEpoch(f->cmdPtr) != 0 || ownerReleased(f->clorobj)) {
            continue;
        }
        if (filterActive(rst, from, obj, f->cmdPtr)) {
            if (frame != nullptr) {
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

SefraCommandList *nextFilterCached(SefraRuntimeState *rst, SefraObject *obj,
                                   SefraFilterStackFrame *frame) {
    SefraCommandList *at = frame->at;
    Tcl_Command current = frame->currentCmd;
    // The epoch first: a node of an older order may be freed.
    if (current == nullptr || frame->atEpoch != obj->orderEpoch || at == nullptr ||
        at->cmdPtr != current) {
        return nullptr;
    }
    SefraCommandList *f = at->next;
    if (f == nullptr || f->clientData != nullptr || tcla::cmdEpoch(f->cmdPtr) != 0 ||
        ownerReleased(f->clorobj)) {
        return nullptr;
    }
    // As nextFilterMethod: only outer chains can be running it.
    SefraCallStackEntry *from = frame->head != nullptr ? frame->head->below : rst->callStackTop;
    if (filterActive(rst, from, obj, f->cmdPtr)) {
        return nullptr;
    }
    frame->at = f;  // the caller makes f the current filter
    return f;
}

bool nextFilterFoundSlow(Tcl_Interp *interp, SefraObject *obj,
                         SefraFilterStackFrame *filterFrame, NextFound *found) {
    Tcl_Command current;
    SefraClass *cl = nullptr;
    Tcl_Obj *name = nullptr;
    Tcl_Command filter = nextFilterMethod(interp, obj, filterFrame, &current, &cl, &name);
    if (filter == nullptr) {
        return false;
    }
    found->cmd = filter;
    found->cl = cl;
    found->nameObj = name;
    found->methodName = name->bytes != nullptr ? name->bytes : Tcl_GetString(name);
    found->filterEntry = true;
    return true;
}

// The search along the orders (see callchain.h): the filter frame's
// next filter; at a filter chain's end the called method's name; the
// mixin frame's next mixin method; at an interceptor chain's end the
// object's own method; then the class order after the found class.
void nextSearch(Tcl_Interp *interp, SefraObject *obj, SefraCallStackEntry *e, NextFound *found) {
    bool chainEnded = false;
    if (!(obj->flags & SEFRA_FILTER_ORDER_VALID)) {
        ensureFilterOrder(interp, obj);
    }
    SefraFilterStackFrame *filterFrame = e->filterFrame;
    SefraMixinStackFrame *mixinFrame = e->mixinFrame;
    if (filterFrame != nullptr && (obj->flags & SEFRA_FILTER_ORDER_VALID) &&
        filterFrame->currentCmd != nullptr) {
        if (nextFilterFound(interp, obj, filterFrame, found)) {
            return;
        }
    }
    if (filterFrame != nullptr && e->frameType == SEFRA_CSC_TYPE_ACTIVE_FILTER) {
        found->nameObj = filterFrame->calledProc;
        found->methodName = Tcl_GetString(filterFrame->calledProc);
        found->cl = nullptr;
        found->endOfFilterChain = true;
        chainEnded = true;
    }
    if (mixinFrame != nullptr && (obj->flags & SEFRA_MIXIN_ORDER_VALID)) {
        Tcl_Command current;
        SefraClass *cl = nullptr;
        Tcl_Command method =
            nextMixinMethod(interp, obj, mixinFrame, found->methodName, &cl, &current,
                            found->nameObj);
        if (method != nullptr) {
            found->cmd = method;
            found->cl = cl;
            found->mixinCurrent = current;
            found->mixinEntry = true;
            return;
        }
        if (e->frameType == SEFRA_CSC_TYPE_ACTIVE_MIXIN) {
            found->cl = nullptr;
            chainEnded = true;
        }
    }
    unsigned hash = found->nameObj != nullptr ? methodNameHash(found->nameObj, found->methodName)
                                              : tcla::nameHash(found->methodName);
    if (chainEnded && obj->nsPtr != nullptr) {
        found->cmd = tcla::nsFindCommandHashed(obj->nsPtr, found->methodName, hash);
        if (found->cmd != nullptr) {
            found->cl = nullptr;
            return;
        }
    }
    SefraClassList *l = obj->cl != nullptr ? computeOrder(obj->cl) : nullptr;
    if (found->cl != nullptr) {
        while (l != nullptr && l->cl != found->cl) {
            l = l->next;
        }
        if (l == nullptr) {
            return;
        }
        l = l->next;
    }
    for (; l != nullptr; l = l->next) {
        if (l->cl->nsPtr != nullptr &&
            (found->cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, found->methodName, hash)) !=
                nullptr) {
            found->cl = l->cl;
            return;
        }
    }
}
