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
    ClientData clientData;   // guard Tcl_Obj (strong in registrations and
                             // filter orders, borrowed in mixin orders) or NULL
    void *clorobj;           // strong (a record refCount): owner of a
                             // filter method; NULL otherwise
    SefraCommandList *next;  // strong: the rest of the list
};

// A node of a list of classes (superclasses, subclasses, orders).
struct SefraClassList {
    SefraClass *cl;          // weak: lists hold no reference on classes
    ClientData clientData;   // per-entry data of the list's user
    SefraClassList *next;    // strong: the rest of the list
};

struct SefraMixinStackFrame {
    Tcl_Command currentCmd;       // weak: mixin method running at this level
    SefraMixinStackFrame *next;   // strong
};

struct SefraFilterStackFrame {
    Tcl_Command currentCmd;       // weak: filter running at this level
    Tcl_Obj *calledProc;          // strong: the intercepted method's name
    SefraFilterStackFrame *next;  // strong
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
    SefraFilterStackFrame *filterStack;  // strong
    SefraMixinStackFrame *mixinStack;    // strong
    int refCount;              // the command plus every Tcl_Obj pointing here
    uint16_t flags;
    // The state's filterEpoch when filterOrder was built: the order of an
    // object with mixins holds the instfilters of classes it does not
    // inherit from, which invalidation does not reach one by one.
    unsigned filterEpoch;
    Tcl_HashTable *nonposArgsTable;  // strong, or NULL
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
};

struct SefraCallStackEntry {
    SefraObject *self;                  // weak: the receiver
    SefraClass *cl;                     // weak: where the method was found
    Tcl_Command cmdPtr;                 // weak: the method, or NULL
    Tcl_Command destroyedCmd;           // strong (a Command refCount) once
                                        // self was destroyed, else NULL
    Tcl_CallFrame *currentFramePtr;     // weak: the method's Tcl frame
    uint16_t frameType;
    uint16_t callType;
    SefraFilterStackFrame *filterStackEntry;  // weak
    Tcl_Command heldCmd;  // strong (a Command refCount) while dispatch runs
                          // the method: cmdPtr may be cleared or deleted
};

constexpr int kCallStackSize = 1000;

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
struct SefraShadowTable;  // the shadowed commands, see shadow.h

// The name counter of "new": base-62 digits standing right-aligned in
// buffer, before its terminating zero byte; free positions are zero.
struct SefraAutonameCounter {
    char *buffer;        // strong, or NULL
    char *start;         // borrowed: first digit of the value, in buffer
    int64_t bufferSize;  // bytes in buffer
    int digits;          // digits of the value
};

struct SefraRuntimeState {
    SefraCallStackEntry callStack[kCallStackSize];  // entry 0 is the bottom
    SefraCallStackEntry *callStackTop;
    uint16_t guardCount;
    Tcl_Namespace *classesNs;   // weak: "::sefra::classes"
    Tcl_Namespace *sefraNs;     // weak: "::sefra"
    SefraClass *theObject;      // weak: the root class
    SefraClass *theClass;       // weak: the root metaclass
    Tcl_ObjCmdProc *objInterpProc;  // Tcl's procedure of procs
    Tcl_Obj **globalNames;      // strong: the shared, then the private names, one ref each
    SefraShadowTable *shadowedCmds;  // strong, or NULL when not installed
    int errorCount;
    int callDestroy;
    int callIsDestroy;
    int unknownPending;
    int doFilters;
    int doSoftrecreate;
    int exitHandlerDestroyRound;
    SefraAutonameCounter autonameCounter;
    Proc *fakeProc;             // strong: procedure of object frames
    Tcl_Namespace *fakeNs;      // weak: "::sefra::fakeNS"
    Tcl_ThreadId thread;        // the interpreter's thread (start-up's)
    int inExitHandler;          // "__exitHandler" is running (shutdown)
    int safe;                   // a safe interpreter: nothing reaches outside
    unsigned filterEpoch;       // advanced by every filter invalidation
    Tcl_HashTable *optionNames;  // strong, or NULL: method names made for
                                 // configure options, by text, one ref each
    uintptr_t stackLimit;       // stackGuardLimit() of the interpreter's thread
    int nativeNesting;          // open native calls into dispatch
};

// Shutdown phases (exitHandlerDestroyRound).
enum : int { kExitRunning = 0, kExitDestroyRound = 1, kExitHardTeardown = 2 };

constexpr const char *kStateKey = "SefraRuntimeState";

// The state of an interpreter that loaded the package, or NULL.
SefraRuntimeState *runtimeState(Tcl_Interp *interp);
// Drops any cached lookup of interp's state before the state is freed.
void forgetRuntimeState(Tcl_Interp *interp);

inline Tcl_Obj *globalName(SefraRuntimeState *rst, GlobalName n) { return rst->globalNames[n]; }
inline Tcl_Obj *privateName(SefraRuntimeState *rst, PrivateName n) {
    return rst->globalNames[kGlobalNameCount + n];
}

#endif  // SEFRA_INT_H
