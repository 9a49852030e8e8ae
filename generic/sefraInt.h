// sefraInt.h --
//
// The records every subsystem shares: objects and classes, their option
// records and list nodes, the call-stack entry and the per-interpreter
// runtime state. Tcl internals stay out of this header; the few internal
// Tcl types named here are only pointed at (see tclAdapter.h).

#ifndef SEFRA_INT_H
#define SEFRA_INT_H

#include <cstddef>
#include <cstdint>

#include "sefra.h"

struct Proc;             // Tcl's procedure record, touched only by tclAdapter
struct TclVarHashTable;  // Tcl's variable table, touched only by tclAdapter

// Object flags.
enum : uint16_t {
    SEFRA_DESTROYED = 0x0001,
    SEFRA_INIT_CALLED = 0x0002,
    SEFRA_MIXIN_ORDER_VALID = 0x0004,
    SEFRA_MIXIN_ORDER_DEFINED = 0x0008,
    SEFRA_FILTER_ORDER_VALID = 0x0010,
    SEFRA_FILTER_ORDER_DEFINED = 0x0020,
    SEFRA_IS_CLASS = 0x0040,
    SEFRA_RELEASED = 0x0080,
    SEFRA_RECREATE = 0x0200,
    SEFRA_VOLATILE_DETACHED = 0x2000,
    // The class's instances table is gone (class teardown): no object may
    // enter it until the class is re-initialised.
    SEFRA_INSTANCES_GONE = 0x4000,
};
constexpr uint16_t kMixinOrderBits = SEFRA_MIXIN_ORDER_VALID | SEFRA_MIXIN_ORDER_DEFINED;
constexpr uint16_t kFilterOrderBits = SEFRA_FILTER_ORDER_VALID | SEFRA_FILTER_ORDER_DEFINED;

struct SefraAssertionStore;  // assertions, defined with their subsystem
struct SefraFilterStackFrame;
struct SefraMixinStackFrame;

// A node of a list of commands: method, filter or mixin registrations and
// the orders computed from them.
struct SefraCommandList {
    Tcl_Command cmdPtr;      // strong: one refCount on the Command record
    ClientData clientData;   // strong: guard Tcl_Obj (in registrations and
                             // orders) or NULL
    void *clorobj;           // strong (a record refCount): owner of a
                             // filter method; NULL otherwise
    SefraCommandList *next;  // strong: the rest of the list
    Tcl_Obj *nameObj;        // strong: in filter orders the filter's name, which
                             // it runs under; NULL elsewhere
};

// A node of a list of classes (superclasses, subclasses, orders).
struct SefraClassList {
    SefraClass *cl;          // weak: lists hold no reference on classes
    ClientData clientData;   // per-entry data of the list's user
    SefraClassList *next;    // strong: the rest of the list
};

// The frames of one dispatch through mixins or filters. They live in the
// call-stack entry of the dispatch's first method and are shared by the
// activations next reaches from it, so every coroutine has its own.
struct SefraCallStackEntry;

// at caches where currentCmd is in the object's order, valid while the
// object's orderEpoch is atEpoch and at->cmdPtr is currentCmd, so that a
// chain of next calls does not search the order from its start each time.
struct SefraMixinStackFrame {
    Tcl_Command currentCmd;       // weak: mixin class whose method runs at this level
    SefraMixinStackFrame *next;   // unused (NULL); the frames form no list
    SefraCommandList *at;         // weak, see above
    uint32_t atEpoch;             // the orderEpoch at was found in
};

struct SefraFilterStackFrame {
    Tcl_Command currentCmd;       // weak: filter running at this level
    Tcl_Obj *calledProc;          // borrowed: the intercepted method's name, a
                                  // word of the dispatched call
    SefraFilterStackFrame *next;  // unused (NULL); the frames form no list
    int unknownPending;           // the chain's last next found no method
    SefraCommandList *at;         // weak, as for mixin frames
    uint32_t atEpoch;             // as for mixin frames
    SefraCallStackEntry *head;    // weak: the entry holding the frame, NULL
                                  // before the chain's first filter starts
};

struct SefraObjectOptions {
    SefraAssertionStore *assertions;  // strong, or NULL
    SefraCommandList *filters;        // strong: per-object filters
    SefraCommandList *mixins;         // strong: per-object mixins
    ClientData clientData;            // opaque, owned by the C caller
    char *volatileVarName;            // strong, or NULL when not volatile
    uint16_t checkoptions;            // enabled assertion checks
};

struct SefraClassOptions {
    SefraCommandList *instfilters;      // strong
    SefraCommandList *instmixins;       // strong
    SefraCommandList *isObjectMixinOf;  // strong: back references
    SefraCommandList *isClassMixinOf;   // strong: back references
    SefraAssertionStore *assertions;    // strong, or NULL
    Tcl_Obj *parameterClass;            // strong, or NULL
    Tcl_Command id;                     // weak: copy of the class's object.id
    ClientData clientData;              // opaque, owned by the C caller
};

struct SefraObject {
    Tcl_Obj *cmdName;          // strong: the name, of type "SefraObject"
    Tcl_Command id;            // weak: the object's command; NULL once its
                               // deletion has started
    Tcl_Interp *teardown;      // weak: the interpreter; NULL while the
                               // object is torn down
    SefraClass *cl;            // weak: the class (we are in its instances)
    TclVarHashTable *varTable; // strong: variables while there is no
                               // namespace, or NULL
    Tcl_Namespace *nsPtr;      // weak: the object's namespace, or NULL;
                               // cleared by the namespace's delete proc
    SefraObjectOptions *opt;   // strong, or NULL
    SefraCommandList *filterOrder;       // strong, valid with its flag
    SefraCommandList *mixinOrder;        // strong, valid with its flag
    SefraFilterStackFrame *filterStack;  // unused (NULL): the frames are in
    SefraMixinStackFrame *mixinStack;    // the call-stack entries
    int refCount;              // the command plus every Tcl_Obj pointing here
    uint16_t flags;            // SEFRA_DESTROYED and the others above
    // The state's filterEpoch when filterOrder was built: the order of an
    // object with mixins holds the instfilters of classes it does not
    // inherit from, which invalidation does not reach one by one.
    unsigned filterEpoch;
    Tcl_HashTable *nonposArgsTable;  // strong, or NULL
    uint32_t orderEpoch;       // counts the rebuilds and resets of the orders
};

struct SefraClass {
    SefraObject object;        // the class as an object; must come first
    SefraClassList *super;     // strong nodes: direct superclasses
    SefraClassList *sub;       // strong nodes: direct subclasses
    int16_t color;             // mark of the order computation
    SefraClassList *order;     // strong: cached precedence order, or NULL
    Tcl_HashTable instances;   // one-word keys: SefraObject* (weak)
    Tcl_Namespace *nsPtr;      // weak: the class namespace; its clientData
                               // points back here
    Tcl_Obj *parameters;       // strong, or NULL
    SefraClassOptions *opt;    // strong, or NULL
    Tcl_HashTable *nonposArgsTable;  // strong, or NULL
    Tcl_HashTable *methodCache;  // strong, or NULL: method name -> where the
                                 // instances find it (see dispatch.h)
    struct SefraStepCache *stepCache;  // strong, or NULL: the same for the
                                       // steps sent by creation (steps.h)
};

// Drops the object's cached mixin and filter orders; the next reader
// recomputes them.
inline void invalidateOrders(SefraObject *obj) {
    obj->flags &= static_cast<uint16_t>(~(SEFRA_MIXIN_ORDER_VALID | SEFRA_FILTER_ORDER_VALID));
}

inline bool isClassRecord(const SefraObject *obj) {
    return (obj->flags & SEFRA_IS_CLASS) != 0;
}
inline SefraClass *asClass(SefraObject *obj) { return reinterpret_cast<SefraClass *>(obj); }
// NULL stays NULL.
inline SefraObject *asObject(SefraClass *cl) { return reinterpret_cast<SefraObject *>(cl); }

// The client data of a method command that gets the receiver as client
// data when dispatched, with a call-stack entry (a command with NULL gets
// it without one). The C interface's value 1.
inline const ClientData kReceiverClientData = reinterpret_cast<ClientData>(1);

// Call-stack frame types and call-type bits.
enum : uint16_t {
    SEFRA_CSC_TYPE_PLAIN = 0,
    SEFRA_CSC_TYPE_ACTIVE_MIXIN = 1,
    SEFRA_CSC_TYPE_ACTIVE_FILTER = 2,
    SEFRA_CSC_TYPE_INACTIVE = 4,
    SEFRA_CSC_TYPE_INACTIVE_MIXIN = 5,
    SEFRA_CSC_TYPE_INACTIVE_FILTER = 6,
    SEFRA_CSC_TYPE_GUARD = 16,
};
enum : uint16_t {
    SEFRA_CSC_CALL_IS_NEXT = 1,
    SEFRA_CSC_CALL_IS_DESTROY = 2,
    SEFRA_CSC_CALL_IS_GUARD = 4,
    // Internal: the entry holds words its native method handed on
    // (ownedWords), given back when the call is over.
    SEFRA_CSC_CALL_OWNS_WORDS = 0x100,
};
constexpr int kOwnedWords = 6;
// A cached call chain (callchain.h): the methods that run one after
// the other through next for an object and a method name.
struct SefraCallChainStep {
    Tcl_Command cmd;              // strong (a Command refCount): the method
    SefraClass *cl;               // weak: where it was found, NULL for the
                                  // object's own method; valid with the chain
    Tcl_Command mixinToken;       // weak: the mixin class's token for a
                                  // method found through a mixin, else NULL
    SefraCommandList *mixinNode;  // weak: that class's node in the mixin order
};

struct SefraCallChain {
    int refCount;                 // the cache's slot and each activation using it
    SefraObject *obj;             // strong (a record refCount)
    Tcl_Obj *name;                // strong: the method name value it is kept for
    unsigned long lookupEpoch;    // tcla::lookupEpoch when built
    uint32_t orderEpoch;          // obj->orderEpoch when built
    int count;
    int mixinCount;               // the first steps, found through mixins
    SefraCallChainStep steps[1];  // count of them (allocated to size)
};


struct SefraCallStackEntry {
    SefraObject *self;                  // weak: the receiver
    SefraClass *cl;                     // weak: where the method was found
    Tcl_Command cmdPtr;                 // weak: the method, or NULL
    Tcl_Command destroyedCmd;           // strong (a Command refCount) once
                                        // self was destroyed, else NULL
    Tcl_CallFrame *currentFramePtr;     // weak: the method's Tcl frame
    uint16_t frameType;                 // SEFRA_CSC_TYPE_*
    uint16_t callType;                  // SEFRA_CSC_CALL_* bits
    SefraFilterStackFrame *filterStackEntry;  // weak
    Tcl_Command heldCmd;  // strong (a Command refCount) while dispatch runs
                          // the method: cmdPtr may be cleared or deleted
    // The interceptor frames of the dispatch this activation belongs to,
    // NULL for a plain dispatch (weak: they are in the dispatch's first
    // entry, the frame stores below, which outlives the activations above).
    SefraFilterStackFrame *filterFrame;
    SefraMixinStackFrame *mixinFrame;
    SefraFilterStackFrame filterFrameStore;
    SefraMixinStackFrame mixinFrameStore;
    // For a method reached through next: the entry whose next called it
    // (the one below), and what that call holds until the method is over:
    // its argument vector (strong, with a reference on each word, or NULL)
    // and the name it runs under (a reference). nextName NULL otherwise.
    Tcl_Obj **nextVector;
    int nextVectorCount;
    Tcl_Obj *nextName;
    // For the first method of a dispatch through mixins or filters, what
    // the dispatch needs once the method is over (its unknown protocol):
    // the dispatched words (borrowed: they outlive the call), their count,
    // the dispatch flags, the outer chain's request for unknown, and the
    // name the method runs under (a reference). dispatchObjv NULL otherwise.
    Tcl_Obj *const *dispatchObjv;
    int dispatchObjc;
    uint16_t dispatchFlags;
    uint16_t outerPending;
    Tcl_Obj *dispatchRunName;
    // For a method reached through next along a cached call chain: the
    // chain (strong, one refCount) and the method's step in it; NULL else.
    struct SefraCallChain *chain;
    int chainStep;
    // With SEFRA_CSC_CALL_OWNS_WORDS: words held for the call (a reference
    // each), and what else the call holds, given back by ownedRelease.
    Tcl_Obj *ownedWords[kOwnedWords];
    int ownedCount;
    void (*ownedRelease)(void *data);
    void *ownedData;
    // The name the method runs under, NULL when not known; borrowed: it
    // lives at least as long as the activation (a word of the call, or a
    // name that next or dispatch holds for the call).
    Tcl_Obj *nameObj;
    // Fixed links of the chunked storage, set when a chunk is made; push
    // and pop never write them.
    SefraCallStackEntry *below;  // weak: the entry under this one, NULL at the bottom
    SefraCallStackEntry *above;  // weak: the next slot, NULL at the end of storage
};

// At least this many entries (with the bottom) may be in use; a higher
// interp recursionlimit raises the limit.
constexpr int kCallStackSize = 1000;

struct SefraCallStackChunk;  // storage, see callstack.cpp

// The call stack of one execution environment: the interpreter's own, or
// a coroutine's. Every coroutine has its own stack, so a method suspended
// in one never shows in another.
struct SefraCallStack {
    SefraCallStackEntry *bottom;  // weak: entry 0, in the first chunk (all zero)
    SefraCallStackEntry *top;     // weak: saved top while the stack is not active
    int depth;                    // entries in use above the bottom
    void *env;                    // weak: the execution environment it belongs to
    SefraCallStackChunk *chunks;  // strong: the storage
    SefraCallStack *nextFree;     // weak: the pool of unused stacks
};

// The shared names, by index. The texts are in globalNameTexts.
enum GlobalName : int {
    kGnEmpty, kGnUnknown, kGnCreate, kGnDestroy, kGnInstdestroy, kGnAlloc,
    kGnInit, kGnInstvar, kGnInterp, kGnAutonames, kGnZero, kGnOne, kGnMove,
    kGnSelf, kGnClass, kGnRecreate, kGnSelfClass, kGnSelfProc,
    kGnParameterClass, kGnSearchDefaults, kGnExitHandler, kGnNonposArgsClass,
    kGnNonposArgsObject, kGnCleanup, kGnConfigure, kGnFilter, kGnInstfilter,
    kGnInstproc, kGnProc, kGnInstforward, kGnForward, kGnInstcmd, kGnCmd,
    kGnInstparametercmd, kGnParametercmd, kGnMkGetterSetter, kGnFormat,
    kGnHashPrefix, kGnGuard, kGnDefaultmethod, kGnUnknownHook, kGnArgs,
    kGnSplit, kGnComma, kGnExpr, kGnInfo, kGnRename, kGnSubst,
    kGlobalNameCount
};
static_assert(kGlobalNameCount == 48, "the global name table has 48 entries");
extern const char *const globalNameTexts[kGlobalNameCount];

// Names the library looks up often, kept after the shared ones in the
// same array. The texts are in privateNameTexts.
enum PrivateName : int { kPnDefaults, kPnInitcmds, kPnInitProcNS, kPrivateNameCount };
extern const char *const privateNameTexts[kPrivateNameCount];

struct SefraShadowedCommand {
    Tcl_ObjCmdProc *proc;   // Tcl's built-in procedure
    ClientData clientData;  // its client data
};
// The saved built-ins (evaluate.h) and the shadowed commands (shadow.h).
struct SefraShadowTable {
    // Indexed by global name minus kGnExpr: expr, info, rename, subst.
    SefraShadowedCommand cmds[4];
    // On Tcl 8.6 "info" is an ensemble whose "body" subcommand is a command
    // of its own, reached also by compiled code; that command is the one
    // replaced, and both tokens are held so that unloading restores the
    // very commands that were replaced, whatever they are called by then.
    Tcl_Command infoBodyToken;         // strong (Command refCount)
    SefraShadowedCommand infoBody;     // Tcl's "info body"
    Tcl_Command renameToken;           // strong (Command refCount)
};

// The name counter of "new": base-62 digits standing right-aligned in
// buffer, before its terminating zero byte; free positions are zero.
struct SefraAutonameCounter {
    char *buffer;        // strong, or NULL
    char *start;         // borrowed: first digit of the value, in buffer
    int64_t bufferSize;  // bytes in buffer
    int digits;          // digits of the value
};

// One per interpreter that loaded the package: the interpreter's assoc
// data under kStateKey (no delete procedure); freeRuntimeState frees it.
struct SefraRuntimeState {
    // The active call stack, that of the running execution environment:
    // its bottom (entry 0), its top and its depth. runtimeState switches
    // stacks when the environment changed (a coroutine was entered or left).
    SefraCallStackEntry *callStack;     // weak: the active stack's bottom
    SefraCallStackEntry *callStackTop;  // weak: its top; callStack when empty
    int callDepth;                      // entries in use above the bottom
    SefraCallStack *activeStack;        // weak: its record (in stacks)
    void *activeEnv;                    // weak: the environment it belongs to
    void *const *execEnvSlot;           // weak: where Tcl keeps the running environment
    const int *nestingLimitSlot;        // weak: where Tcl keeps the recursion limit
    Tcl_HashTable *stacks;              // strong: environment -> SefraCallStack (strong)
    SefraCallStack *freeStacks;         // strong: emptied stacks for reuse
    // my, next and self, whose imports call them directly (see selfnext.h).
    Tcl_Command contextCmds[3];         // strong (a Command refCount each), or NULL
    const void *contextImportsSeen[3];  // weak: import list heads already handled
    // Guard evaluations in progress; while non-zero dispatch applies no
    // filters and mixin guards count as passed.
    uint16_t guardCount;
    Tcl_Namespace *classesNs;   // weak: "::sefra::classes"
    Tcl_Namespace *sefraNs;     // weak: "::sefra"
    SefraClass *theObject;      // weak: the root class
    SefraClass *theClass;       // weak: the root metaclass
    Tcl_ObjCmdProc *objInterpProc;  // Tcl's procedure of procs: a command
                                    // with it is a Tcl procedure
    Tcl_Obj **globalNames;      // strong: the shared, then the private names, one ref each
    SefraShadowTable *shadowedCmds;  // strong, or NULL when not installed
    int errorCount;             // consecutive failed destroy methods; too many
                                // end the chain with a message
    int callDestroy;            // 1: destroying runs the destroy method; 0 (at
                                // shutdown and failed start-up): only marks
    int callIsDestroy;          // the object of the call just popped was
                                // destroyed under it: its record is not touched
    int unknownPending;         // the filter chain's last next found no
                                // method: dispatch ends in unknown
    int doFilters;              // ::sefra::configure filter: filters apply
    int doSoftrecreate;         // ::sefra::configure softrecreate
    int exitHandlerDestroyRound;  // the shutdown phase, kExitRunning .. kExitHardTeardown
    SefraAutonameCounter autonameCounter;  // the name counter of "new" (owns its buffer)
    Proc *fakeProc;             // strong: procedure of object frames
    Tcl_Namespace *fakeNs;      // weak: "::sefra::fakeNS"
    int inExitHandler;          // "__exitHandler" is running (shutdown)
    int safe;                   // a safe interpreter: nothing reaches outside
    unsigned filterEpoch;       // advanced by every filter invalidation
    Tcl_HashTable *optionNames;  // strong, or NULL: method names made for
                                 // configure options, by text, one ref each
    uintptr_t stackLimit;       // stackGuardLimit() of the interpreter's thread
    struct SefraCallChain **chainCache;  // strong: the cached call chains
                                         // (callchain.cpp), or NULL
    // weak: while sendStep calls a native step straight, what the step's
    // sender tells it (steps.h); the step takes it (and clears it) first
    // thing. NULL otherwise.
    struct SefraStepHint *stepHint;
    int stepHintDepth;  // callDepth when stepHint was set
};

// Shutdown phases (exitHandlerDestroyRound).
enum : int { kExitRunning = 0, kExitDestroyRound = 1, kExitHardTeardown = 2 };

constexpr const char *kStateKey = "SefraRuntimeState";

// Makes the stack of the running execution environment the active one.
void callStackSwitch(SefraRuntimeState *rst, void *env);
inline void callStackSync(SefraRuntimeState *rst) {
    void *env = *rst->execEnvSlot;
    if (__builtin_expect(env != rst->activeEnv, 0)) {
        callStackSwitch(rst, env);
    }
}

// The last interpreter whose state was asked for in this thread, and its
// state (init.cpp); the lookup for another interpreter.
extern __attribute__((tls_model("initial-exec"))) thread_local Tcl_Interp *cachedInterp;
extern __attribute__((tls_model("initial-exec"))) thread_local SefraRuntimeState *cachedState;
SefraRuntimeState *runtimeStateLookup(Tcl_Interp *interp);

// The state of an interpreter that loaded the package, or NULL; its
// active call stack is that of the running environment.
inline SefraRuntimeState *runtimeState(Tcl_Interp *interp) {
    if (__builtin_expect(interp == cachedInterp, 1)) {
        SefraRuntimeState *rst = cachedState;
        callStackSync(rst);
        return rst;
    }
    return runtimeStateLookup(interp);
}
// Drops any cached lookup of interp's state before the state is freed.
void forgetRuntimeState(Tcl_Interp *interp);

inline Tcl_Obj *globalName(SefraRuntimeState *rst, GlobalName n) { return rst->globalNames[n]; }
inline Tcl_Obj *privateName(SefraRuntimeState *rst, PrivateName n) {
    return rst->globalNames[kGlobalNameCount + n];
}

#endif  // SEFRA_INT_H
