// steps.cpp --
//
// The direct calls of sendStep. They are taken only when dispatch would
// run the same command with no interceptor, no assertion check and no
// call-stack entry: an object without mixins or filters and without check
// options, and a native method registered without client data, which
// dispatch calls in the caller's context; or a procedure whose call could
// only return an empty result.

#include "steps.h"

#include "alias.h"
#include "callstack.h"
#include "dispatch.h"
#include "hooks.h"
#include "hierarchy.h"
#include "callchain.h"
#include "memory.h"
#include "objects.h"
#include "procs.h"
#include "records.h"
#include "stackguard.h"
#include "tclAdapter.h"

namespace {

// The native methods that run without the engine's trampoline: each
// completes its work before it returns.
// The lifecycle above names them in the hook table.
bool isDirectStep(Tcl_ObjCmdProc *proc) {
    if (proc == parameterCmdProc) {
        return true;
    }
    for (Tcl_ObjCmdProc *const *step = sefraHooks.directSteps; *step != nullptr; step++) {
        if (proc == *step) {
            return true;
        }
    }
    return false;
}

// The method as dispatch finds it without interceptors: the object's own
// methods, then those of its classes in precedence order.
Tcl_Command findPlainMethod(SefraObject *obj, const char *methodName, unsigned hash,
                            SefraClass **where) {
    if (obj->nsPtr != nullptr) {
        if (Tcl_Command cmd = tcla::nsFindCommandHashed(obj->nsPtr, methodName, hash)) {
            return cmd;
        }
    }
    if (obj->cl == nullptr) {
        return nullptr;
    }
    for (SefraClassList *l = computeOrder(obj->cl); l != nullptr; l = l->next) {
        if (l->cl->nsPtr != nullptr) {
            if (Tcl_Command cmd = tcla::nsFindCommandHashed(l->cl->nsPtr, methodName, hash)) {
                *where = l->cl;
                return cmd;
            }
        }
    }
    return nullptr;
}

}  // namespace

// What the instances of a class found for the names of the steps sent to
// them (the steps of creation, the setters of defaults and options), by
// name value: those are few values, used again and again. An entry is
// valid like the methods dispatch caches: tcla::lookupEpoch unchanged and
// the command neither deleted nor renamed. An open-addressed table keyed
// by the value's address, which stops growing at a size no class's steps
// reach.
struct SefraStepCache {
    struct Slot {
        Tcl_Obj *name;        // strong, or NULL for a free slot
        Tcl_Command cmd;      // strong (a Command refCount)
        SefraClass *where;    // weak: an order change (counted by the
                              // epoch) comes before the class goes
        unsigned long epoch;  // tcla::lookupEpoch when found
        bool plainSetter;     // cmd is the native setter, the name a
                              // plain variable name
        // Whether a call of cmd, a procedure, could only return an empty
        // result (isEmptyMethodProc): unknown until asked. The answer
        // holds while cmd and the prologue it rests on (strong, or NULL
        // for an empty body) are neither deleted nor renamed and gain no
        // execution trace.
        enum : uint8_t { kUnknown, kEmpty, kNotEmpty } emptyProc;
        Tcl_Command prologue;
    };
    Slot *slots;    // strong: mask + 1 slots
    size_t mask;
    size_t used;
};

namespace {
constexpr size_t kFirstStepSlots = 16;
constexpr size_t kMaxStepNames = 512;

inline size_t stepIndex(const SefraStepCache *cache, const Tcl_Obj *name) {
    uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    key ^= key >> 17;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & cache->mask;
}

// The slot of name, or the free slot where it would go.
SefraStepCache::Slot *stepSlot(SefraStepCache *cache, const Tcl_Obj *name) {
    for (size_t i = stepIndex(cache, name);; i = (i + 1) & cache->mask) {
        SefraStepCache::Slot *slot = &cache->slots[i];
        if (slot->name == name || slot->name == nullptr) {
            return slot;
        }
    }
}

void growStepCache(SefraStepCache *cache) {
    SefraStepCache::Slot *old = cache->slots;
    size_t count = cache->mask + 1;
    cache->mask = count * 2 - 1;
    cache->slots = sefraNewArray<SefraStepCache::Slot>(count * 2);
    for (size_t i = 0; i < count; i++) {
        if (old[i].name != nullptr) {
            *stepSlot(cache, old[i].name) = old[i];
        }
    }
    sefraFree(old);
}
}  // namespace

void freeStepCache(SefraClass *cl) {
    SefraStepCache *cache = cl->stepCache;
    if (cache == nullptr) {
        return;
    }
    cl->stepCache = nullptr;
    for (size_t i = 0; i <= cache->mask; i++) {
        SefraStepCache::Slot &slot = cache->slots[i];
        if (slot.name != nullptr) {
            tcla::cmdRelease(slot.cmd);
            if (slot.prologue != nullptr) {
                tcla::cmdRelease(slot.prologue);
            }
            Tcl_DecrRefCount(slot.name);
        }
    }
    sefraFree(cache->slots);
    sefraFree(cache);
}

namespace {

// findPlainMethod for the name value nameObj, through the class's cache.
bool isPlainSetter(Tcl_Command cmd, const char *name) {
    if (tcla::cmdObjProc(cmd) != parameterCmdProc || tcla::cmdObjClientData(cmd) != nullptr ||
        *name == '\0') {
        return false;
    }
    for (const char *p = name; *p != '\0'; p++) {
        if (*p == '(' || *p == ':') {
            return false;
        }
    }
    return true;
}

// *plainSetter (unless NULL) tells whether the method is the native
// setter and the name a plain variable name, for an object without a
// namespace.
__attribute__((noinline)) Tcl_Command findPlainMethodSlow(SefraObject *obj, Tcl_Obj *nameObj,
                                                         const char *methodName,
                                                         SefraClass **where, bool *plainSetter,
                                                         SefraStepCache::Slot **slotOut);

// The hit of an object without a namespace inline, the rest out of line.
// methodName is nameObj's string, or NULL to be taken from it.
// *slotOut (unless NULL) gets the cache slot that answered, or NULL.
inline Tcl_Command findPlainMethodObj(SefraObject *obj, Tcl_Obj *nameObj, const char *methodName,
                                      SefraClass **where, bool *plainSetter = nullptr,
                                      SefraStepCache::Slot **slotOut = nullptr) {
    SefraClass *base = obj->cl;
    if (__builtin_expect(obj->nsPtr == nullptr && base != nullptr && base->stepCache != nullptr, 1)) {
        SefraStepCache::Slot *slot = stepSlot(base->stepCache, nameObj);
        if (slot->name != nullptr &&
            slot->epoch == tcla::lookupEpoch.load(std::memory_order_relaxed) &&
            tcla::cmdEpoch(slot->cmd) == 0) {
            *where = slot->where;
            if (plainSetter != nullptr) {
                *plainSetter = slot->plainSetter;
            }
            if (slotOut != nullptr) {
                *slotOut = slot;
            }
            return slot->cmd;
        }
    }
    return findPlainMethodSlow(obj, nameObj, methodName, where, plainSetter, slotOut);
}

// The step cache's miss: the method found as dispatch finds it without
// interceptors, remembered for the class under the name value.
Tcl_Command findPlainMethodSlow(SefraObject *obj, Tcl_Obj *nameObj, const char *methodName,
                                SefraClass **where, bool *plainSetter,
                                SefraStepCache::Slot **slotOut) {
    if (slotOut != nullptr) {
        *slotOut = nullptr;
    }
    if (methodName == nullptr) {
        methodName = Tcl_GetString(nameObj);
    }
    SefraClass *base = obj->cl;
    if (obj->nsPtr != nullptr || base == nullptr) {
        // The object's own methods first; then what its class's cache
        // holds. Its variables are not in a table of its own.
        if (plainSetter != nullptr) {
            *plainSetter = false;
            plainSetter = nullptr;
        }
        if (obj->nsPtr != nullptr) {
            if (Tcl_Command cmd = tcla::nsFindCommandHashed(obj->nsPtr, methodName,
                                                            tcla::nameHash(methodName))) {
                return cmd;
            }
        }
        if (base == nullptr) {
            return nullptr;
        }
    }
    unsigned long epoch = tcla::lookupEpoch.load(std::memory_order_relaxed);
    SefraStepCache *cache = base->stepCache;
    SefraStepCache::Slot *slot = nullptr;
    if (cache != nullptr) {
        slot = stepSlot(cache, nameObj);
        if (slot->name != nullptr && slot->epoch == epoch && tcla::cmdEpoch(slot->cmd) == 0) {
            *where = slot->where;
            if (plainSetter != nullptr) {
                *plainSetter = slot->plainSetter;
            }
            if (slotOut != nullptr) {
                *slotOut = slot;
            }
            return slot->cmd;
        }
    }
    SefraClass *found = nullptr;
    Tcl_Command cmd = findPlainMethod(obj, methodName, tcla::nameHash(methodName), &found);
    if (plainSetter != nullptr) {
        *plainSetter = cmd != nullptr && isPlainSetter(cmd, methodName);
    }
    if (cmd == nullptr) {
        return nullptr;
    }
    *where = found;
    if (cache == nullptr) {
        cache = base->stepCache = sefraNew<SefraStepCache>();
        cache->slots = sefraNewArray<SefraStepCache::Slot>(kFirstStepSlots);
        cache->mask = kFirstStepSlots - 1;
        slot = stepSlot(cache, nameObj);
    }
    if (slot->name == nullptr) {
        if (cache->used >= kMaxStepNames) {
            return cmd;
        }
        bool plain = isPlainSetter(cmd, methodName);
        // At most half full, so that a probe ends soon.
        if ((cache->used + 1) * 2 > cache->mask + 1) {
            growStepCache(cache);
            slot = stepSlot(cache, nameObj);
        }
        cache->used++;
        slot->name = nameObj;
        slot->plainSetter = plain;
        Tcl_IncrRefCount(nameObj);
    } else {
        tcla::cmdRelease(slot->cmd);
        slot->plainSetter = isPlainSetter(cmd, methodName);
    }
    tcla::cmdHold(cmd);
    slot->cmd = cmd;
    slot->where = found;
    slot->epoch = epoch;
    slot->emptyProc = SefraStepCache::Slot::kUnknown;
    if (slotOut != nullptr) {
        *slotOut = slot;
    }
    return cmd;
}

// Whether calling the procedure cmd could only return an empty result: it
// takes any arguments and its body is empty, or is only the call of the
// method prologue while that still is such a procedure itself (then
// *prologueOut, unless NULL, gets it).
bool isEmptyMethodProc(Tcl_Interp *interp, SefraRuntimeState *rst, Tcl_Command cmd,
                       Tcl_Command *prologueOut = nullptr) {
    if (!tcla::procIsEmptyCatchAll(cmd, kInitProcNSPrefix)) {
        return false;
    }
    Tcl_Obj *body = tcla::procBody(tcla::cmdProc(cmd));
    if (Tcl_GetString(body)[0] == '\0') {
        return true;
    }
    Tcl_Command prologue = Tcl_GetCommandFromObj(interp, privateName(rst, kPnInitProcNS));
    if (prologue == nullptr || !tcla::procIsEmptyCatchAll(prologue)) {
        return false;
    }
    if (prologueOut != nullptr) {
        *prologueOut = prologue;
    }
    return true;
}

// isEmptyMethodProc for the command of a valid cache slot, remembered
// there.
bool slotIsEmptyProc(Tcl_Interp *interp, SefraRuntimeState *rst, SefraStepCache::Slot *slot) {
    using Slot = SefraStepCache::Slot;
    // Resolvers may answer otherwise for the prologue's name at any time.
    if (tcla::interpHasResolvers(interp)) {
        return isEmptyMethodProc(interp, rst, slot->cmd);
    }
    if (slot->emptyProc != Slot::kUnknown && !tcla::cmdHasExecTraces(slot->cmd) &&
        (slot->prologue == nullptr ||
         (tcla::cmdEpoch(slot->prologue) == 0 && !tcla::cmdHasExecTraces(slot->prologue)))) {
        return slot->emptyProc == Slot::kEmpty;
    }
    if (slot->prologue != nullptr) {
        tcla::cmdRelease(slot->prologue);
        slot->prologue = nullptr;
    }
    Tcl_Command prologue = nullptr;
    bool empty = isEmptyMethodProc(interp, rst, slot->cmd, &prologue);
    // A trace is seen at every call: only a traceless answer is kept.
    if (tcla::cmdHasExecTraces(slot->cmd)) {
        slot->emptyProc = Slot::kUnknown;
        return empty;
    }
    slot->emptyProc = empty ? Slot::kEmpty : Slot::kNotEmpty;
    if (prologue != nullptr) {
        tcla::cmdHold(prologue);
        slot->prologue = prologue;
    }
    return empty;
}

// How a call of method methodName on obj reaches the method that the
// plain search finds.
enum class Route {
    kDispatch,   // only dispatch can tell: filters, checks, a mixin's method
    kDirect,     // nothing intercepts it
    kMixinFrame  // mixins are registered but none has the method: dispatch
                 // would run it with an empty mixin frame pushed
};

Route routeOfSlow(Tcl_Interp *interp, SefraObject *obj, const char *methodName);

// How a step must be sent: through full dispatch when something could
// intercept it, straight to the native method, or not at all. The
// common answer, valid orders and nothing registered, is inline.
inline Route routeOf(Tcl_Interp *interp, SefraObject *obj, const char *methodName) {
    constexpr uint16_t kPlain = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    constexpr uint16_t kMask = kPlain | SEFRA_FILTER_ORDER_DEFINED | SEFRA_MIXIN_ORDER_DEFINED;
    if (__builtin_expect((obj->flags & kMask) == kPlain, 1) &&
        (obj->opt == nullptr || obj->opt->checkoptions == 0) && obj->teardown != nullptr) {
        return Route::kDirect;
    }
    return routeOfSlow(interp, obj, methodName);
}

__attribute__((noinline)) Route routeOfSlow(Tcl_Interp *interp, SefraObject *obj,
                                            const char *methodName) {
    constexpr uint16_t kBothValid = SEFRA_FILTER_ORDER_VALID | SEFRA_MIXIN_ORDER_VALID;
    if ((obj->flags & kBothValid) != kBothValid) {
        if (!(obj->flags & SEFRA_FILTER_ORDER_VALID)) {
            ensureFilterOrder(interp, obj);
        }
        if (!(obj->flags & SEFRA_MIXIN_ORDER_VALID)) {
            ensureMixinOrder(interp, obj);
        }
    }
    if ((obj->flags & SEFRA_FILTER_ORDER_DEFINED) ||
        (obj->opt != nullptr && obj->opt->checkoptions != 0) || obj->teardown == nullptr) {
        return Route::kDispatch;
    }
    if (!(obj->flags & SEFRA_MIXIN_ORDER_DEFINED)) {
        return Route::kDirect;
    }
    // A mixin's guard runs only for a mixin that has the method.
    unsigned hash = tcla::nameHash(methodName);
    for (SefraCommandList *m = obj->mixinOrder; m != nullptr; m = m->next) {
        if (tcla::cmdIsDeleted(m->cmdPtr)) {
            continue;
        }
        SefraObject *mixin = objectOfCommand(m->cmdPtr);
        if (mixin != nullptr && isClassRecord(mixin) && asClass(mixin)->nsPtr != nullptr &&
            tcla::nsFindCommandHashed(asClass(mixin)->nsPtr, methodName, hash) != nullptr) {
            return Route::kDispatch;
        }
    }
    return Route::kMixinFrame;
}

// The empty mixin frame of a call that no mixin intercepts.
class [[nodiscard]] MixinFrame {
  public:
    MixinFrame(Tcl_Interp *interp, SefraObject *obj, bool push) : interp_(interp), obj_(obj) {
        if (push) {
            frame_ = sefraNew<SefraMixinStackFrame>();
            frame_->currentCmd = nullptr;
            frame_->next = obj->mixinStack;
            obj->mixinStack = frame_;
        }
    }
    ~MixinFrame() {
        // A destroyed object's frames go with it.
        SefraRuntimeState *rst = runtimeState(interp_);
        if (frame_ != nullptr && !rst->callIsDestroy && !(obj_->flags & SEFRA_DESTROYED) &&
            obj_->mixinStack == frame_) {
            obj_->mixinStack = frame_->next;
            sefraFree(frame_);
        }
    }
    MixinFrame(const MixinFrame &) = delete;
    MixinFrame &operator=(const MixinFrame &) = delete;

  private:
    Tcl_Interp *interp_;
    SefraObject *obj_;
    SefraMixinStackFrame *frame_ = nullptr;
};

}  // namespace

namespace {
bool isNativeSetterObj(SefraObject *obj, Tcl_Obj *name) {
    SefraClass *cl = nullptr;
    Tcl_Command cmd = findPlainMethodObj(obj, name, nullptr, &cl);
    return cmd != nullptr && tcla::cmdObjProc(cmd) == parameterCmdProc &&
           tcla::cmdObjClientData(cmd) == nullptr;
}
}  // namespace

bool isNativeSetterCall(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name) {
    return routeOf(interp, obj, Tcl_GetString(name)) != Route::kDispatch &&
           isNativeSetterObj(obj, name);
}

bool callsGoDirect(Tcl_Interp *interp, SefraObject *obj) {
    return routeOf(interp, obj, "") == Route::kDirect;
}

bool stepGoesDirect(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *name) {
    return routeOf(interp, obj, Tcl_GetString(name)) != Route::kDispatch;
}

bool isNativeSetter(SefraObject *obj, Tcl_Obj *name) { return isNativeSetterObj(obj, name); }

bool isPlainDefaultSetter(SefraObject *obj, Tcl_Obj *name) {
    if (obj->nsPtr != nullptr) {
        return false;
    }
    SefraClass *cl = nullptr;
    bool plain = false;
    return findPlainMethodObj(obj, name, nullptr, &cl, &plain) != nullptr && plain;
}

// Sends a creation or destruction step (see steps.h).
int sendStep(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[], int flags,
             SefraStepHint *hint) {
    // A step made directly nests on the C stack as one made by dispatch:
    // the same bounds hold.
    SefraRuntimeState *rst = runtimeState(interp);
    if (stackGuardBelow(rst->stackLimit)) {
        return stackGuardError(interp);
    }
    const char *methodName = Tcl_GetString(objv[1]);
    Route route = routeOf(interp, obj, methodName);
    if (route == Route::kDispatch) {
        return dispatchMethod(obj, interp, objc, objv, flags);
    }
    SefraClass *cl = nullptr;
    SefraStepCache::Slot *slot = nullptr;
    Tcl_Command cmd = findPlainMethodObj(obj, objv[1], methodName, &cl, nullptr, &slot);
    if (cmd == nullptr) {
        return dispatchMethod(obj, interp, objc, objv, flags);  // the unknown protocol
    }
    Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
    if (tcla::cmdObjClientData(cmd) == nullptr && isDirectStep(proc)) {
        RecordHold hold(obj);
        MixinFrame frame(interp, obj, route == Route::kMixinFrame);
        rst->callIsDestroy = 0;
        CNestingScope nesting(interp);
        if (!nesting.ok()) {
            return TCL_ERROR;
        }
        rst->stepHint = hint;
        rst->stepHintDepth = rst->callDepth;
        int result = proc(obj, interp, objc - 1, objv + 1);
        rst->stepHint = nullptr;
        if (result == TCL_ERROR) {
            SefraErrInProc(interp, hold.name(),
                           cl != nullptr && !(cl->object.flags & SEFRA_RELEASED)
                               ? cl->object.cmdName
                               : nullptr,
                           methodName);
        }
        return result;
    }
    // A call that could fail only for want of room runs as usual.
    if (proc == rst->objInterpProc &&
        (slot != nullptr ? slotIsEmptyProc(interp, rst, slot) : isEmptyMethodProc(interp, rst, cmd)) &&
        rst->callDepth < kCallStackSize - 2 && tcla::nestingRoom(interp, 3)) {
        rst->callIsDestroy = 0;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return dispatchMethod(obj, interp, objc, objv, flags);
}
