// callchain.cpp --
//
// The chains are kept in a small table of the state, one per slot, the
// slot chosen by the object and the name value. A chain holds its object
// record and its name, so neither address is reused while it is kept; a
// new chain for a slot replaces the old one, which lives on while
// activations use it.

#include "callchain.h"

#include <vector>

#include "hierarchy.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"

namespace {

constexpr unsigned kChainSlots = 64;

inline unsigned slotOf(const SefraObject *obj, const Tcl_Obj *name) {
    uintptr_t key = (reinterpret_cast<uintptr_t>(obj) >> 4) * 31u ^
                    (reinterpret_cast<uintptr_t>(name) >> 4);
    return static_cast<unsigned>(key ^ (key >> 7)) & (kChainSlots - 1);
}

// The steps for obj and name, or false when a guard decides (not cached).
bool collectSteps(SefraObject *obj, const char *name,
                  std::vector<SefraCallChainStep> *steps) {
    // Only when a chain is built: the name's hash is computed here.
    unsigned hash = tcla::nameHash(name);
    if ((obj->flags & kMixinOrderBits) == kMixinOrderBits) {
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
            SefraClass *mixin = classOfToken(m->cmdPtr);
            if (mixin == nullptr || mixin->nsPtr == nullptr) {
                continue;
            }
            Tcl_Command found = tcla::nsFindCommandHashed(mixin->nsPtr, name, hash);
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

// A new chain for the slot, which then holds it instead of its old one.
__attribute__((noinline)) SefraCallChain *refillSlot(SefraRuntimeState *rst, SefraCallChain **slot,
                                                     SefraObject *obj, Tcl_Obj *nameObj,
                                                     const char *name) {
    if (rst->chainCache == nullptr) {
        rst->chainCache = sefraNewArray<SefraCallChain *>(kChainSlots);
        slot = &rst->chainCache[slotOf(obj, nameObj)];
    }
    if (!(obj->flags & SEFRA_MIXIN_ORDER_VALID) || (obj->flags & SEFRA_DESTROYED) ||
        obj->teardown == nullptr) {
        return nullptr;
    }
    SefraCallChain *fresh = buildChain(obj, nameObj, name);
    if (fresh == nullptr) {
        return nullptr;
    }
    SefraCallChain *old = *slot;
    *slot = fresh;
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
    static SefraCallChain *none = nullptr;
    SefraCallChain **slot =
        rst->chainCache != nullptr ? &rst->chainCache[slotOf(obj, nameObj)] : &none;
    SefraCallChain *chain = *slot;
    if (__builtin_expect(chain != nullptr && chain->obj == obj && chain->name == nameObj &&
                             callChainValid(chain),
                         1)) {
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
    if (tcla::cmdEpoch(next->cmd) != 0) {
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
    for (unsigned i = 0; i < kChainSlots; i++) {
        SefraCallChain *chain = rst->chainCache[i];
        if (chain != nullptr) {
            rst->chainCache[i] = nullptr;
            callChainRelease(chain);
        }
    }
    sefraFree(rst->chainCache);
    rst->chainCache = nullptr;
}
