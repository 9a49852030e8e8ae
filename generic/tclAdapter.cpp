// tclAdapter.cpp --
//
// Accessors of Tcl 8.6's internal records. This is the only file that
// includes tclInt.h.

#include "tclAdapter.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "memory.h"
#include "tclInt.h"

namespace tcla {

static inline Command *asCmd(Tcl_Command cmd) { return reinterpret_cast<Command *>(cmd); }
static inline Namespace *asNs(Tcl_Namespace *ns) { return reinterpret_cast<Namespace *>(ns); }
static inline CallFrame *asFrame(Tcl_CallFrame *f) { return reinterpret_cast<CallFrame *>(f); }
static inline Interp *asInterp(Tcl_Interp *interp) { return reinterpret_cast<Interp *>(interp); }
// The string of a value, which names nearly always have.
static inline const char *stringOf(Tcl_Obj *obj) {
    return obj->bytes != nullptr ? obj->bytes : Tcl_GetString(obj);
}

Tcl_ObjCmdProc *cmdObjProc(Tcl_Command cmd) { return asCmd(cmd)->objProc; }
ClientData cmdObjClientData(Tcl_Command cmd) { return asCmd(cmd)->objClientData; }
int cmdEpoch(Tcl_Command cmd) { return asCmd(cmd)->cmdEpoch; }
bool interpHasResolvers(Tcl_Interp *interp) { return asInterp(interp)->resolverPtr != nullptr; }
bool cmdHasExecTraces(Tcl_Command cmd) { return (asCmd(cmd)->flags & CMD_HAS_EXEC_TRACES) != 0; }
bool interpHasTraces(Tcl_Interp *interp) { return asInterp(interp)->tracePtr != nullptr; }
bool cmdIsDeleted(Tcl_Command cmd) {
    return (asCmd(cmd)->flags & (CMD_IS_DELETED | CMD_DEAD)) != 0;
}
Tcl_Namespace *cmdNamespace(Tcl_Command cmd) {
    return reinterpret_cast<Tcl_Namespace *>(asCmd(cmd)->nsPtr);
}
void cmdHold(Tcl_Command cmd) { asCmd(cmd)->refCount++; }
void cmdRelease(Tcl_Command cmd) {
    // Only the last reference needs Tcl's cleanup, which frees the record.
    Command *cmdPtr = asCmd(cmd);
    if (cmdPtr->refCount > 1) {
        cmdPtr->refCount--;
    } else {
        TclCleanupCommand(cmdPtr);
    }
}

Tcl_Command originalCommand(Tcl_Command cmd) {
    if (cmd == nullptr) {
        return nullptr;
    }
    Tcl_Command orig = TclGetOriginalCommand(cmd);
    return orig != nullptr ? orig : cmd;
}

Tcl_Command nsFindCommand(Tcl_Namespace *ns, const char *name) {
    Tcl_HashEntry *h = Tcl_FindHashEntry(&asNs(ns)->cmdTable, name);
    return h != nullptr ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
}
Tcl_HashTable *nsCommandTable(Tcl_Namespace *ns) { return &asNs(ns)->cmdTable; }

// Method lookup probes one command table per class of the precedence
// order. Tcl's string tables keep each entry's hash, so the name is hashed
// once per call and each probe is a bucket walk. Whether the hash below is
// the one Tcl's tables store is checked at start-up; if it is not, every
// lookup goes through Tcl.
namespace {
bool nameHashVerified = false;
using CreateProc = Tcl_HashEntry *(*)(Tcl_HashTable *, const char *, int *);
// Tcl's own procedure of string tables, taken once per process with the
// hash check (before any namespace is watched).
CreateProc tclCreateEntry = nullptr;
}

unsigned nameHash(const char *name) {
    unsigned result = static_cast<unsigned char>(*name);
    if (result != 0) {
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name) + 1; *p; p++) {
            result += (result << 3) + *p;
        }
    }
    return result;
}

namespace {

// Variable tables hash the string of their name objects the same way and
// place entries by hash & mask; checked once, as for string tables.
bool varHashVerified = false;

void checkVarHash() {
    TclVarHashTable table;
    TclInitVarHashTable(&table, nullptr);
    bool ok = table.table.typePtr == nullptr ||
              !(table.table.typePtr->flags & TCL_HASH_KEY_RANDOMIZE_HASH);
    char key[8] = {'v'};
    for (int i = 0; ok && i < 64; i++) {
        int n = 1;
        if (i >= 10) {
            key[n++] = static_cast<char>('0' + i / 10 % 10);
        }
        key[n++] = static_cast<char>('0' + i % 10);
        Tcl_Obj *name = Tcl_NewStringObj(key, n);
        Tcl_IncrRefCount(name);
        int isNew;
        Tcl_HashEntry *h = Tcl_CreateHashEntry(&table.table, reinterpret_cast<char *>(name), &isNew);
        unsigned hash = nameHash(Tcl_GetString(name));
        ok = reinterpret_cast<uintptr_t>(h->hash) == hash &&
             table.table.buckets[hash & static_cast<unsigned>(table.table.mask)] != nullptr;
        Tcl_DecrRefCount(name);
    }
    Tcl_DeleteHashTable(&table.table);  // undefined variables only: all freed
    varHashVerified = ok;
}

// Compares the name hash with Tcl's string hash on a few samples, so
// that lookups by a remembered hash are only used when they agree.
void checkNameHash() {
    static const char *const samples[] = {"a", "unknown", "defaultmethod", "x::y", "\xc3\xa9t\xc3\xa9",
                                          "", "instproc"};
    Tcl_HashTable table;
    Tcl_InitHashTable(&table, TCL_STRING_KEYS);
    bool ok = true;
    for (const char *key : samples) {
        int isNew;
        Tcl_HashEntry *h = Tcl_CreateHashEntry(&table, key, &isNew);
        ok = ok && reinterpret_cast<uintptr_t>(h->hash) == nameHash(key);
    }
    // Grow the table past its static buckets, twice (at 12 and at 48
    // entries), and check the lookups. The keys "k0" to "k63", formatted
    // by hand: this runs at every process start.
    char key[8] = {'k'};
    for (int i = 0; ok && i < 64; i++) {
        int n = 1;
        if (i >= 10) {
            key[n++] = static_cast<char>('0' + i / 10 % 10);
        }
        key[n++] = static_cast<char>('0' + i % 10);
        key[n] = '\0';
        int isNew;
        Tcl_HashEntry *h = Tcl_CreateHashEntry(&table, key, &isNew);
        ok = reinterpret_cast<uintptr_t>(h->hash) == nameHash(key) &&
             table.buckets[nameHash(key) & static_cast<unsigned>(table.mask)] != nullptr;
    }
    tclCreateEntry = table.createProc;  // Tcl's own, for watchCommandCreation
    Tcl_DeleteHashTable(&table);
    nameHashVerified = ok;
    checkVarHash();
}

}  // namespace

// Once per process: threads start up concurrently, and each one's
// start-up happens before its interpreters look methods up.
void verifyNameHash() {
    static std::once_flag once;
    std::call_once(once, checkNameHash);
}

std::atomic<unsigned long> lookupEpoch{1};

namespace {
// Method names are mostly short: the first bytes are compared in place,
// the rest of a long one by strcmp.
inline bool sameKey(const char *a, const char *b) {
    if (a[0] != b[0]) {
        return false;
    }
    if (a[0] == '\0') {
        return true;
    }
    if (a[1] != b[1]) {
        return false;
    }
    return a[1] == '\0' || std::strcmp(a + 2, b + 2) == 0;
}
}  // namespace

namespace {

Tcl_HashEntry *countingCreateEntry(Tcl_HashTable *table, const char *key, int *newPtr) {
    int isNew = 1;
    Tcl_HashEntry *h = tclCreateEntry(table, key, newPtr != nullptr ? newPtr : &isNew);
    if (newPtr == nullptr || *newPtr) {
        lookupEpoch.fetch_add(1, std::memory_order_relaxed);
    }
    return h;
}
}  // namespace

void watchCommandCreation(Tcl_Namespace *ns) {
    Tcl_HashTable *table = &asNs(ns)->cmdTable;
    if (table->createProc == countingCreateEntry) {
        return;
    }
    if (tclCreateEntry == nullptr || table->createProc != tclCreateEntry) {
        return;  // not a table of Tcl's usual kind
    }
    table->createProc = countingCreateEntry;
}

Tcl_HashEntry *findStringEntryHashed(Tcl_HashTable *table, const char *name, unsigned hash) {
    if (!nameHashVerified) {
        return Tcl_FindHashEntry(table, name);
    }
    for (Tcl_HashEntry *h = table->buckets[hash & static_cast<unsigned>(table->mask)]; h != nullptr;
         h = h->nextPtr) {
        if (reinterpret_cast<uintptr_t>(h->hash) != hash) {
            continue;
        }
        if (sameKey(h->key.string, name)) {
            return h;
        }
    }
    return nullptr;
}

Tcl_Command nsFindCommandHashed(Tcl_Namespace *ns, const char *name, unsigned hash) {
    Tcl_HashTable *table = &asNs(ns)->cmdTable;
    if (!nameHashVerified) {
        Tcl_HashEntry *h = Tcl_FindHashEntry(table, name);
        return h != nullptr ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
    }
    for (Tcl_HashEntry *h = table->buckets[hash & static_cast<unsigned>(table->mask)]; h != nullptr;
         h = h->nextPtr) {
        if (reinterpret_cast<uintptr_t>(h->hash) != hash) {
            continue;
        }
        if (sameKey(h->key.string, name)) {
            return static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        }
    }
    return nullptr;
}

ClientData nsClientData(Tcl_Namespace *ns) { return asNs(ns)->clientData; }
void nsSetClientData(Tcl_Namespace *ns, ClientData cd) { asNs(ns)->clientData = cd; }
Tcl_NamespaceDeleteProc *nsDeleteProc(Tcl_Namespace *ns) { return asNs(ns)->deleteProc; }
void nsSetDeleteProc(Tcl_Namespace *ns, Tcl_NamespaceDeleteProc *proc) {
    asNs(ns)->deleteProc = proc;
}
bool nsIsDying(Tcl_Namespace *ns) { return (asNs(ns)->flags & (NS_DYING | NS_DEAD)) != 0; }

Tcl_CallFrame *currentFrame(Tcl_Interp *interp) {
    return reinterpret_cast<Tcl_CallFrame *>(asInterp(interp)->framePtr);
}
Tcl_CallFrame *currentVarFrame(Tcl_Interp *interp) {
    return reinterpret_cast<Tcl_CallFrame *>(asInterp(interp)->varFramePtr);
}
Tcl_CallFrame *rootFrame(Tcl_Interp *interp) {
    return reinterpret_cast<Tcl_CallFrame *>(asInterp(interp)->rootFramePtr);
}
Tcl_CallFrame *callerFrame(Tcl_CallFrame *frame) {
    return reinterpret_cast<Tcl_CallFrame *>(asFrame(frame)->callerPtr);
}
Tcl_Namespace *frameNamespace(Tcl_CallFrame *frame) {
    return reinterpret_cast<Tcl_Namespace *>(asFrame(frame)->nsPtr);
}
int frameLevel(Tcl_CallFrame *frame) { return asFrame(frame)->level; }
bool frameIsProc(Tcl_CallFrame *frame) {
    return (asFrame(frame)->isProcCallFrame & FRAME_IS_PROC) != 0;
}

bool pushNamespaceFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, Tcl_Namespace *ns) {
    // Tcl panics when a frame is pushed on a dead namespace.
    if (asNs(ns)->flags & NS_DEAD) {
        return false;
    }
    return Tcl_PushCallFrame(interp, frame, ns, 0) == TCL_OK;
}
void popFrame(Tcl_Interp *interp) { Tcl_PopCallFrame(interp); }

Tcl_CallFrame *callerVarFrame(Tcl_CallFrame *frame) {
    return reinterpret_cast<Tcl_CallFrame *>(asFrame(frame)->callerVarPtr);
}
bool frameIsActive(Tcl_Interp *interp, Tcl_CallFrame *frame) {
    // Compares addresses only: a popped frame is never read.
    for (CallFrame *f = asInterp(interp)->framePtr; f != nullptr; f = f->callerPtr) {
        if (reinterpret_cast<Tcl_CallFrame *>(f) == frame) {
            return true;
        }
    }
    return false;
}
Tcl_Command frameProcCommand(Tcl_CallFrame *frame) {
    CallFrame *f = asFrame(frame);
    if (!(f->isProcCallFrame & FRAME_IS_PROC) || f->procPtr == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Tcl_Command>(f->procPtr->cmdPtr);
}
int frameObjc(Tcl_CallFrame *frame) { return asFrame(frame)->objc; }
Tcl_Obj *const *frameObjv(Tcl_CallFrame *frame) { return asFrame(frame)->objv; }


bool inCoroutine(Tcl_Interp *interp) {
    ExecEnv *env = asInterp(interp)->execEnvPtr;
    return env != nullptr && env->corPtr != nullptr;
}

void *const *execEnvSlot(Tcl_Interp *interp) {
    return reinterpret_cast<void *const *>(&asInterp(interp)->execEnvPtr);
}
const int *nestingLimitSlot(Tcl_Interp *interp) { return &asInterp(interp)->maxNestingDepth; }

UnwindPause::UnwindPause(Tcl_Interp *interp) : env_(asInterp(interp)->execEnvPtr), saved_(0) {
    if (env_ != nullptr) {
        saved_ = static_cast<ExecEnv *>(env_)->rewind;
        static_cast<ExecEnv *>(env_)->rewind = 0;
    }
}
UnwindPause::~UnwindPause() {
    if (env_ != nullptr) {
        static_cast<ExecEnv *>(env_)->rewind = saved_;
    }
}

Tcl_Command suspendedCoroutine(void *env) {
    ExecEnv *eePtr = static_cast<ExecEnv *>(env);
    if (eePtr == nullptr || eePtr->corPtr == nullptr || !COR_IS_SUSPENDED(eePtr->corPtr) ||
        eePtr->corPtr->cmdPtr == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Tcl_Command>(eePtr->corPtr->cmdPtr);
}

void importCallsDirectly(Tcl_Command import, Tcl_ObjCmdProc *objProc, Tcl_ObjCmdProc *nreProc,
                         ClientData cd) {
    Command *cmdPtr = asCmd(import);
    // The import's client data stays, its delete procedure needs it; the
    // procedures given here must not read theirs.
    (void)cd;
    cmdPtr->objProc = objProc;
    cmdPtr->nreProc = nreProc;
}

const void *importListHead(Tcl_Command cmd) { return asCmd(cmd)->importRefPtr; }

void forEachImport(Tcl_Command cmd, void (*visit)(Tcl_Command import, void *data), void *data) {
    for (ImportRef *ref = asCmd(cmd)->importRefPtr; ref != nullptr; ref = ref->nextPtr) {
        visit(reinterpret_cast<Tcl_Command>(ref->importedCmdPtr), data);
    }
}

void *stackAlloc(Tcl_Interp *interp, size_t bytes) {
#ifdef SEFRA_SANITIZE
    (void)interp;
    return sefraAllocRaw(bytes);
#else
    return TclStackAlloc(interp, static_cast<int>(bytes));
#endif
}
void stackFree(Tcl_Interp *interp, void *p) {
#ifdef SEFRA_SANITIZE
    (void)interp;
    sefraFree(p);
#else
    TclStackFree(interp, p);
#endif
}

int nrEvalCommand(Tcl_Interp *interp, Tcl_Command cmd, int objc, Tcl_Obj *const objv[]) {
    return TclNREvalObjv(interp, objc, objv, TCL_EVAL_NOERR, asCmd(cmd));
}

bool cmdIsProc(Tcl_Command cmd) { return TclIsProc(asCmd(cmd)) != nullptr; }
Tcl_ObjCmdProc *objInterpProc() { return TclGetObjInterpProc(); }
int nrInterpProc(ClientData procPtr, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return TclNRInterpProc(procPtr, interp, objc, objv);
}

// A procedure record for the frames that give Tcl code access to object
// variables: no body, no arguments, no locals. It carries a zeroed command
// record, since "info frame" inside such a frame reads procPtr->cmdPtr.
struct FakeProcBlock {
    Proc proc;
    Command cmd;
};

Proc *newFakeProc(Tcl_Interp *interp, Tcl_Namespace *ns) {
    FakeProcBlock *block = sefraNew<FakeProcBlock>();
    block->proc.iPtr = asInterp(interp);
    block->proc.refCount = 1;
    block->proc.cmdPtr = &block->cmd;
    block->cmd.nsPtr = asNs(ns);
    block->cmd.refCount = 1;
    return &block->proc;
}

void freeFakeProc(Proc *proc) {
    // proc is the first member of its block.
    sefraFree(reinterpret_cast<FakeProcBlock *>(proc));
}

// ---------------------------------------------------------------------
// Variables.

static inline VarInHash *entryVar(Tcl_HashEntry *h) {
    return reinterpret_cast<VarInHash *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry));
}

TclVarHashTable *newVarTable() {
    TclVarHashTable *table = reinterpret_cast<TclVarHashTable *>(ckalloc(sizeof(TclVarHashTable)));
    TclInitVarHashTable(table, nullptr);
    return table;
}

void initVarTable(TclVarHashTable *table, Tcl_Namespace *ns) { TclInitVarHashTable(table, asNs(ns)); }

namespace {
void repointFrames(Interp *iPtr, TclVarHashTable *from, TclVarHashTable *to);
bool framesShow(Interp *iPtr, TclVarHashTable *table);
}

namespace {

// Frees the variables of a table whose going nothing can see: scalars
// (or undefined ones) without traces that are not links and that no link
// or declaration holds. Tcl's own deletion restarts its walk from the
// first bucket after every variable, which makes a large table cost
// quadratic time; it is left only what may run traces. True when nothing
// else is in the table: then no entry has been deleted, and deleting the
// table frees them all.
bool dropUnobservedVars(TclVarHashTable *table) {
    Tcl_HashSearch search;
    bool observed = false;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        VarInHash *var = entryVar(h);
        if (TclIsVarArray(&var->var) || TclIsVarLink(&var->var) || TclIsVarTraced(&var->var) ||
            var->refCount != 1) {
            observed = true;
            continue;
        }
        // As an unset does: the value goes, then the entry, which frees
        // the undefined record and the key.
        Tcl_Obj *value = var->var.value.objPtr;
        var->var.value.objPtr = nullptr;
        if (value != nullptr) {
            Tcl_DecrRefCount(value);
        }
    }
    if (!observed) {
        return true;
    }
    // Deleting the entry a search has just returned is allowed.
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        VarInHash *var = entryVar(h);
        if (TclIsVarUndefined(&var->var) && !TclIsVarTraced(&var->var) && var->refCount == 1) {
            Tcl_DeleteHashEntry(h);
        }
    }
    return false;
}

}  // namespace

bool varTableUnobserved(TclVarHashTable *table, int maxEntries) {
    if (table == nullptr) {
        return true;
    }
    if (table->table.numEntries > maxEntries) {
        return false;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        VarInHash *var = entryVar(h);
        if (TclIsVarArray(&var->var) || TclIsVarLink(&var->var) || TclIsVarTraced(&var->var) ||
            var->refCount != 1) {
            return false;
        }
    }
    return true;
}

void freeVarTable(Tcl_Interp *interp, TclVarHashTable *table) {
    // An object destroyed from a trace inside one of its own object frames
    // frees the table that frame shows; the frame must not free it again.
    repointFrames(asInterp(interp), table, nullptr);
    if (dropUnobservedVars(table)) {
        Tcl_DeleteHashTable(&table->table);
    } else {
        TclDeleteVars(asInterp(interp), table);
    }
    ckfree(table);
}

namespace {
// Whether the first length bytes of a and b agree: four at a time, then
// one by one (names are short, and a hash that agrees mostly means they do).
inline bool sameBytes(const char *a, const char *b, int length) {
    for (; length >= 4; a += 4, b += 4, length -= 4) {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y) {
            return false;
        }
    }
    for (; length > 0; a++, b++, length--) {
        if (*a != *b) {
            return false;
        }
    }
    return true;
}

// The record of a table entry, which is embedded in its VarInHash.
inline Var *varOfEntry(Tcl_HashEntry *h) {
    return h != nullptr
               ? reinterpret_cast<Var *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry))
               : nullptr;
}
}  // namespace

// Tcl's string-keyed lookup makes a name object for every call; the
// table's hash and compare functions only read a key's string, so a key
// on the stack finds the entry without one.
Var *findVarInTable(TclVarHashTable *table, const char *name) {
    Tcl_Obj key;
    key.refCount = 1;
    key.bytes = const_cast<char *>(name);
    key.length = static_cast<int>(std::strlen(name));
    key.typePtr = nullptr;
    return varOfEntry(Tcl_FindHashEntry(&table->table, reinterpret_cast<char *>(&key)));
}

namespace {
// A variable name's value remembers its hash and what its string is (in
// twoPtrValue: the hash, then the bits below). Only a value of no other
// type with a string becomes one, so no other use of it is disturbed;
// its string is never dropped.
void dupVarNameRep(Tcl_Obj *src, Tcl_Obj *dup);
const Tcl_ObjType varNameType = {"sefraVarName", nullptr, dupVarNameRep, nullptr, nullptr};

void dupVarNameRep(Tcl_Obj *src, Tcl_Obj *dup) {
    dup->internalRep.twoPtrValue = src->internalRep.twoPtrValue;
    dup->typePtr = &varNameType;
}

}  // namespace

// The facts a variable name's value keeps besides its hash.
constexpr uintptr_t kNamePlain = 1;  // plainName
constexpr uintptr_t kNameWord = 2;   // plainWord

bool plainName(const char *text) {
    if (*text == '\0') {
        return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '(' || *p == ':') {
            return false;
        }
    }
    return true;
}

bool plainWord(const char *text) {
    // A list word stands for itself unless it is quoted or braced, holds a
    // backslash or is cut by white space; bytes past ASCII are left to the
    // list parser.
    if (*text == '\0' || *text == '{' || *text == '"') {
        return false;
    }
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        if (*p <= ' ' || *p >= 0x80 || *p == '\\' || *p == '(' || *p == ':') {
            return false;
        }
    }
    return true;
}

namespace {

inline uintptr_t nameFactBits(Tcl_Obj *name) {
    return reinterpret_cast<uintptr_t>(name->internalRep.twoPtrValue.ptr2);
}

// The hash and facts of a name of no other type, kept in its value.
__attribute__((noinline)) unsigned rememberVarName(Tcl_Obj *name, uintptr_t *facts,
                                                   bool remember) {
    const char *text = stringOf(name);
    unsigned hash = nameHash(text);
    *facts = (plainName(text) ? kNamePlain : 0) | (plainWord(text) ? kNameWord : 0);
    if (remember && name->typePtr == nullptr && name->bytes != nullptr) {
        name->internalRep.twoPtrValue.ptr1 = reinterpret_cast<void *>(static_cast<uintptr_t>(hash));
        name->internalRep.twoPtrValue.ptr2 = reinterpret_cast<void *>(*facts);
        name->typePtr = &varNameType;
    }
    return hash;
}

}  // namespace

unsigned varNameFacts(Tcl_Obj *name, bool *plain, bool remember) {
    if (__builtin_expect(name->typePtr == &varNameType, 1)) {
        *plain = (nameFactBits(name) & kNamePlain) != 0;
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(name->internalRep.twoPtrValue.ptr1));
    }
    uintptr_t facts;
    unsigned hash = rememberVarName(name, &facts, remember);
    *plain = (facts & kNamePlain) != 0;
    return hash;
}

bool varNameIsPlainWord(Tcl_Obj *name, unsigned *hash) {
    uintptr_t facts;
    if (__builtin_expect(name->typePtr == &varNameType, 1)) {
        facts = nameFactBits(name);
        *hash = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name->internalRep.twoPtrValue.ptr1));
    } else if (name->typePtr == nullptr && name->bytes != nullptr) {
        *hash = rememberVarName(name, &facts, true);
    } else {
        return false;  // its own type may know more: the caller reads it as a list
    }
    return (facts & kNameWord) != 0;
}

namespace {

// The entry of name (whose hash is given) in table by a walk of its
// bucket, as Tcl finds it; NULL when it is not there.
__attribute__((always_inline)) inline Tcl_HashEntry *findVarEntryDirect(TclVarHashTable *table,
                                                                         Tcl_Obj *name,
                                                                         unsigned hash) {
    const char *text = stringOf(name);
    int length = name->length;
    for (Tcl_HashEntry *h = table->table.buckets[hash & static_cast<unsigned>(table->table.mask)];
         h != nullptr; h = h->nextPtr) {
        if (static_cast<unsigned>(reinterpret_cast<uintptr_t>(h->hash)) != hash) {
            continue;
        }
        Tcl_Obj *key = h->key.objPtr;
        if (key == name) {
            return h;
        }
        const char *keyText = stringOf(key);
        if (key->length != length) {
            continue;
        }
        if (sameBytes(keyText, text, length)) {
            return h;
        }
    }
    return nullptr;
}
}  // namespace

bool varNameIsPlain(Tcl_Obj *name) {
    bool plain;
    varNameFacts(name, &plain, true);
    return plain;
}

Var *findVarHashed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash) {
    if (varHashVerified) {
        return varOfEntry(findVarEntryDirect(table, name, hash));
    }
    return varOfEntry(Tcl_FindHashEntry(&table->table, reinterpret_cast<char *>(name)));
}

Var *findVarByName(TclVarHashTable *table, Tcl_Obj *name) {
    bool plain;
    return findVarHashed(table, name, varNameFacts(name, &plain, false));
}

Var *createVarHashed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash, int *isNew,
                     bool likelyNew) {
    int dummy;
    // Finding an existing variable by the walk costs less than Tcl's
    // lookup; a miss costs the walk on top of Tcl's creation.
    if (varHashVerified && !likelyNew && table->table.numEntries != 0) {
        if (Tcl_HashEntry *h = findVarEntryDirect(table, name, hash)) {
            if (isNew != nullptr) {
                *isNew = 0;
            }
            return varOfEntry(h);
        }
    }
    // A new entry holds a reference on the name object as its key.
    return varOfEntry(Tcl_CreateHashEntry(&table->table, reinterpret_cast<char *>(name),
                                          isNew != nullptr ? isNew : &dummy));
}

Var *createVarFollowed(TclVarHashTable *table, Tcl_Obj *name, unsigned hash) {
    Var *var = nullptr;
    if (varHashVerified && table->table.numEntries != 0) {
        var = varOfEntry(findVarEntryDirect(table, name, hash));
    }
    if (var == nullptr) {
        int isNew;
        // A new entry holds a reference on the name object as its key.
        var = varOfEntry(Tcl_CreateHashEntry(&table->table, reinterpret_cast<char *>(name), &isNew));
    }
    while (var != nullptr && TclIsVarLink(var)) {
        var = var->value.linkPtr;
    }
    return var;
}

Var *createVarInTable(TclVarHashTable *table, Tcl_Obj *name, int *isNew) {
    int dummy;
    // A new entry holds a reference on the name object as its key.
    return varOfEntry(Tcl_CreateHashEntry(&table->table, reinterpret_cast<char *>(name),
                                          isNew != nullptr ? isNew : &dummy));
}

void cleanupVar(Var *var, Var *arrayVar) { TclCleanupVar(var, arrayVar); }
bool varIsUndefined(const Var *var) { return TclIsVarUndefined(var); }
bool varIsLink(const Var *var) { return TclIsVarLink(var); }
bool varIsTraced(const Var *var) { return TclIsVarTraced(var); }
Var *varLinkTarget(const Var *var) { return var->value.linkPtr; }

Var *lookupVar(Tcl_Interp *interp, const char *name, const char *index, int flags,
               const char *msg, bool createPart1, bool createPart2, Var **arrayVar) {
    Var *dummy;
    return TclLookupVar(interp, name, index, flags, msg, createPart1, createPart2,
                        arrayVar != nullptr ? arrayVar : &dummy);
}

Var *varTraceExists(Tcl_Interp *interp, const char *name) { return TclVarTraceExists(interp, name); }

int makeUpvar(Tcl_Interp *interp, Var *target, const char *name, int index) {
    return TclPtrMakeUpvar(interp, target, name, 0, index);
}

int makeUpvarObj(Tcl_Interp *interp, Var *target, Tcl_Obj *name, int index) {
    // With a slot Tcl takes the name from the frame and needs none.
    if (index >= 0) {
        return TclPtrMakeUpvar(interp, target, nullptr, 0, index);
    }
    return TclPtrObjMakeUpvar(interp, reinterpret_cast<Tcl_Var>(target), name, 0);
}

Var *lookupVarObj(Tcl_Interp *interp, Tcl_Obj *name, int flags, const char *msg, Var **arrayVar) {
    return TclObjLookupVar(interp, name, nullptr, flags, msg, 1, 1, arrayVar);
}

Var *frameFindLocal(Tcl_CallFrame *frame, Tcl_Obj *nameObj, int *index, bool literal) {
    CallFrame *f = asFrame(frame);
    int count = f->numCompiledLocals;
    if (literal) {
        // Tcl shares one literal per string, and names the frame's locals
        // by such literals: the local named by the very value is the first
        // of that name.
        for (int i = 0; i < count; i++) {
            if (localName(f, i) == nameObj) {
                *index = i;
                return &f->compiledLocals[i];
            }
        }
    }
    const char *name = stringOf(nameObj);
    int length = nameObj->length;
    // The frame's own names, as Tcl's lookup sees them; temporaries have
    // none. A name written in the body is mostly the very literal the
    // frame names its local by, which spares the compare.
    for (int i = 0; i < count; i++) {
        Tcl_Obj *local = localName(f, i);
        if (local == nullptr) {
            continue;
        }
        if (local != nameObj) {
            const char *localStr = stringOf(local);
            if (local->length != length) {
                continue;
            }
            if (!sameBytes(localStr, name, length)) {
                continue;
            }
        }
        *index = i;
        return &f->compiledLocals[i];
    }
    *index = -1;
    return f->varTablePtr != nullptr ? findVarByName(f->varTablePtr, nameObj) : nullptr;
}

void linkCompiledLocal(Var *local, Var *target) {
    // What TclPtrMakeUpvar does for a slot that passed its checks: a link
    // it replaces gives back its reference on its old target.
    if (TclIsVarLink(local)) {
        Var *old = local->value.linkPtr;
        if (TclIsVarInHash(old)) {
            VarHashRefCount(old)--;
            if (TclIsVarUndefined(old)) {
                TclCleanupVar(old, nullptr);
            }
        }
    }
    TclSetVarLink(local);
    local->value.linkPtr = target;
    if (TclIsVarInHash(target)) {
        VarHashRefCount(target)++;
    }
}

TclVarHashTable *nsVarTable(Tcl_Namespace *ns) { return &asNs(ns)->varTable; }
bool nsHasVariables(Tcl_Namespace *ns) { return asNs(ns)->varTable.table.numEntries > 0; }
bool varTableIsEmpty(TclVarHashTable *table) { return table->table.numEntries == 0; }

void clearNamespaceVars(Tcl_Interp *interp, Tcl_Namespace *ns) {
    // While Tcl deletes the namespace it walks the table itself, and its
    // unset traces may lead here: the variables are Tcl's to delete.
    if (asNs(ns)->flags & NS_KILLED) {
        return;
    }
    // The unset traces run on a table of its own: a trace that comes back
    // here, or sets variables, finds the namespace's table empty.
    TclVarHashTable *table = takeVarsFromNamespace(interp, ns);
    if (table != nullptr) {
        freeVarTable(interp, table);
    }
}

namespace {

// The bucket of a hash value in table, computed as Tcl's hash code does.
size_t bucketOf(const Tcl_HashTable *table, const Tcl_HashEntry *h) {
    unsigned int hash = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(h->hash));
    if (table->typePtr != nullptr && (table->typePtr->flags & TCL_HASH_KEY_RANDOMIZE_HASH)) {
        long mixed = static_cast<long>(hash) * 1103515245L;
        return static_cast<size_t>((mixed >> table->downShift) & table->mask);
    }
    return static_cast<size_t>(hash & static_cast<unsigned int>(table->mask));
}

void linkEntry(Tcl_HashTable *table, Tcl_HashEntry *h) {
    size_t i = bucketOf(table, h);
    h->nextPtr = table->buckets[i];
    table->buckets[i] = h;
    h->tablePtr = table;
    table->numEntries++;
    // Tcl grows the bucket array at its next insertion.
}

void unlinkEntry(Tcl_HashTable *table, Tcl_HashEntry *h) {
    Tcl_HashEntry **link = &table->buckets[bucketOf(table, h)];
    while (*link != h) {
        link = &(*link)->nextPtr;
    }
    *link = h->nextPtr;
    table->numEntries--;
}

// Array element tables name the namespace of their array.
void adoptArrays(TclVarHashTable *table) {
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        Var *var = &entryVar(h)->var;
        if (TclIsVarArray(var) && var->value.tablePtr != nullptr) {
            var->value.tablePtr->nsPtr = table->nsPtr;
        }
    }
}

// Moves the header of from into to, which must be empty; from is left
// without entries but must be re-initialised or freed without deleting.
void transferTable(TclVarHashTable *from, TclVarHashTable *to) {
    Tcl_DeleteHashTable(&to->table);  // empty: frees only a grown bucket array
    to->table = from->table;
    if (from->table.buckets == from->table.staticBuckets) {
        to->table.buckets = to->table.staticBuckets;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&to->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        h->tablePtr = &to->table;
    }
    adoptArrays(to);
}

// Whether a frame on the stack shows table.
bool framesShow(Interp *iPtr, TclVarHashTable *table) {
    for (CallFrame *f = iPtr->framePtr; f != nullptr; f = f->callerPtr) {
        if (f->varTablePtr == table) {
            return true;
        }
    }
    return false;
}

// Frames that show a table which moves must show its new place.
void repointFrames(Interp *iPtr, TclVarHashTable *from, TclVarHashTable *to) {
    for (CallFrame *f = iPtr->framePtr; f != nullptr; f = f->callerPtr) {
        if (f->varTablePtr == from) {
            f->varTablePtr = to;
        }
    }
}

}  // namespace

// Moves the variables of an object's own table into its new namespace,
// keeping links, traces and the frames that point at them.
void moveVarsIntoNamespace(Tcl_Interp *interp, TclVarHashTable *table, Tcl_Namespace *ns) {
    Interp *iPtr = asInterp(interp);
    TclVarHashTable *target = &asNs(ns)->varTable;
    repointFrames(iPtr, table, target);
    if (target->table.numEntries == 0) {
        transferTable(table, target);
        ckfree(table);
        return;
    }
    // Both have variables: move the entries one by one. A variable of the
    // namespace that the object also has goes to a table of its own and is
    // deleted there, after the move, so that its unset traces see a
    // consistent state.
    std::vector<Tcl_HashEntry *> moving;
    moving.reserve(static_cast<size_t>(table->table.numEntries));
    for (int i = 0; i < table->table.numBuckets; i++) {
        for (Tcl_HashEntry *h = table->table.buckets[i]; h != nullptr; h = h->nextPtr) {
            moving.push_back(h);
        }
        table->table.buckets[i] = nullptr;
    }
    table->table.numEntries = 0;
    Tcl_DeleteHashTable(&table->table);
    ckfree(table);
    TclVarHashTable *replaced = newVarTable();
    for (Tcl_HashEntry *h : moving) {
        Tcl_HashEntry *old = Tcl_FindHashEntry(&target->table, reinterpret_cast<char *>(h->key.objPtr));
        if (old != nullptr) {
            unlinkEntry(&target->table, old);
            linkEntry(&replaced->table, old);
        }
        linkEntry(&target->table, h);
        assert(Tcl_FindHashEntry(&target->table, reinterpret_cast<char *>(h->key.objPtr)) == h);
    }
    adoptArrays(target);
    freeVarTable(interp, replaced);
}

TclVarHashTable *takeVarsFromNamespace(Tcl_Interp *interp, Tcl_Namespace *ns) {
    TclVarHashTable *source = &asNs(ns)->varTable;
    if (source->table.numEntries == 0 && !framesShow(asInterp(interp), source)) {
        return nullptr;
    }
    // Even an empty table is taken when an object frame shows it: the
    // frame must not keep the table of a namespace that goes.
    TclVarHashTable *table = newVarTable();
    transferTable(source, table);
    TclInitVarHashTable(source, asNs(ns));
    repointFrames(asInterp(interp), source, table);
    return table;
}

void nsSetVarResolver(Tcl_Namespace *ns, VarResolver resolver) {
    Namespace *nsPtr = asNs(ns);
    if (nsPtr->varResProc != resolver || nsPtr->cmdResProc != nullptr ||
        nsPtr->compiledVarResProc != nullptr) {
        Tcl_SetNamespaceResolvers(ns, nullptr, resolver, nullptr);
    }
}

void nsSetEarlyDeleteProc(Tcl_Namespace *ns, Tcl_NamespaceDeleteProc *proc) {
    asNs(ns)->earlyDeleteProc = proc;
}

void pushTableFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, Tcl_Namespace *ns, Proc *proc,
                    TclVarHashTable *table) {
    (void)Tcl_PushCallFrame(interp, frame, ns, FRAME_IS_PROC);
    CallFrame *f = asFrame(frame);
    f->procPtr = proc;
    f->varTablePtr = table;
}

void popTableFrame(Tcl_Interp *interp, Tcl_CallFrame *frame, bool detach) {
    CallFrame *f = asFrame(frame);
    assert(asInterp(interp)->framePtr == f);
    if (detach) {
        f->varTablePtr = nullptr;
    }
    f->procPtr = nullptr;
    Tcl_PopCallFrame(interp);
}

TclVarHashTable *frameVarTable(Tcl_CallFrame *frame) { return asFrame(frame)->varTablePtr; }

void setVarFrame(Tcl_Interp *interp, Tcl_CallFrame *frame) {
    asInterp(interp)->varFramePtr = asFrame(frame);
}

void fakeProcSetNamespace(Proc *proc, Tcl_Namespace *ns) { proc->cmdPtr->nsPtr = asNs(ns); }

// ---------------------------------------------------------------------
// Configuration: reading the class arrays of defaults.

bool varIsArray(const Var *var) { return TclIsVarArray(var); }

void collectScalarElements(Var *array, std::vector<Tcl_Obj *> *namesAndValues) {
    if (!TclIsVarArray(array) || array->value.tablePtr == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&array->value.tablePtr->table, &search);
         h != nullptr; h = Tcl_NextHashEntry(&search)) {
        // The entry is embedded in its VarInHash record.
        Var *element = reinterpret_cast<Var *>(reinterpret_cast<char *>(h) -
                                               offsetof(VarInHash, entry));
        if (TclIsVarArray(element) || TclIsVarLink(element) || element->value.objPtr == nullptr) {
            continue;
        }
        Tcl_Obj *name = h->key.objPtr;
        Tcl_IncrRefCount(name);
        Tcl_IncrRefCount(element->value.objPtr);
        namesAndValues->push_back(name);
        namesAndValues->push_back(element->value.objPtr);
    }
}

void forEachScalarElement(Var *array, void (*fn)(void *data, Tcl_Obj *name, Tcl_Obj *value),
                          void *data) {
    if (!TclIsVarArray(array) || array->value.tablePtr == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&array->value.tablePtr->table, &search);
         h != nullptr; h = Tcl_NextHashEntry(&search)) {
        Var *element = varOfEntry(h);
        if (TclIsVarArray(element) || TclIsVarLink(element) || element->value.objPtr == nullptr) {
            continue;
        }
        fn(data, h->key.objPtr, element->value.objPtr);
    }
}

namespace {
// From walk->entry on, the first plain scalar element.
bool settleOnScalar(ElementWalk *walk, Tcl_Obj **name, Tcl_Obj **value) {
    for (; walk->entry != nullptr; walk->entry = Tcl_NextHashEntry(&walk->search)) {
        Var *element = varOfEntry(walk->entry);
        if (!TclIsVarArray(element) && !TclIsVarLink(element) && element->value.objPtr != nullptr) {
            *name = walk->entry->key.objPtr;
            *value = element->value.objPtr;
            return true;
        }
    }
    return false;
}
}  // namespace

bool firstScalarElement(Var *array, ElementWalk *walk, Tcl_Obj **name, Tcl_Obj **value) {
    if (!TclIsVarArray(array) || array->value.tablePtr == nullptr) {
        walk->entry = nullptr;
        return false;
    }
    walk->entry = Tcl_FirstHashEntry(&array->value.tablePtr->table, &walk->search);
    return settleOnScalar(walk, name, value);
}

bool nextScalarElement(ElementWalk *walk, Tcl_Obj **name, Tcl_Obj **value) {
    if (walk->entry == nullptr) {
        return false;
    }
    walk->entry = Tcl_NextHashEntry(&walk->search);
    return settleOnScalar(walk, name, value);
}

Tcl_Obj *varValue(const Var *var) {
    return TclIsVarArray(var) || TclIsVarLink(var) ? nullptr : var->value.objPtr;
}

void varSetValue(Var *var, Tcl_Obj *value) {
    // A scalar without traces: what Tcl's own write does to it.
    Tcl_Obj *old = var->value.objPtr;
    if (old != value) {
        var->value.objPtr = value;
        Tcl_IncrRefCount(value);
        if (old != nullptr) {
            Tcl_DecrRefCount(old);
        }
    }
}

Var *arrayElement(Var *array, const char *name) {
    if (!TclIsVarArray(array) || array->value.tablePtr == nullptr) {
        return nullptr;
    }
    Var *element = findVarInTable(array->value.tablePtr, name);
    return (element != nullptr && !TclIsVarUndefined(element)) ? element : nullptr;
}

// ---------------------------------------------------------------------
// Procs and aliases.

void cmdSetNamespace(Tcl_Command cmd, Tcl_Namespace *ns) { asCmd(cmd)->nsPtr = asNs(ns); }

Tcl_Obj *holdNamespace(Tcl_Interp *interp, Tcl_Namespace *ns) {
    // A value of Tcl's namespace-name type holds a reference on the
    // namespace record, and frees a deleted one with the last reference.
    if (asNs(ns)->flags & (NS_DYING | NS_DEAD)) {
        return nullptr;
    }
    Tcl_Obj *name = Tcl_NewStringObj(ns->fullName, -1);
    Tcl_IncrRefCount(name);
    Tcl_Namespace *found = nullptr;
    if (TclGetNamespaceFromObj(interp, name, &found) != TCL_OK || found != ns) {
        Tcl_DecrRefCount(name);
        Tcl_ResetResult(interp);
        return nullptr;
    }
    return name;
}

// ---------------------------------------------------------------------
// Object life cycle.

int cmdRefCount(Tcl_Command cmd) { return asCmd(cmd)->refCount; }

// A direct look into the table: Tcl_FindNamespaceVar would also search the
// global namespace, and the resolver of an object namespace would create
// the variable it is asked about.
bool nsHasVar(Tcl_Interp *, Tcl_Namespace *ns, const char *varName) {
    Var *var = findVarInTable(&asNs(ns)->varTable, varName);
    return var != nullptr && !TclIsVarUndefined(var);
}

Tcl_HashTable *nsChildTable(Tcl_Namespace *ns) {
#ifndef BREAK_NAMESPACE_COMPAT
    return &asNs(ns)->childTable;
#else
    return asNs(ns)->childTablePtr;
#endif
}

namespace {

// The child namespace of the name's first length bytes, or NULL.
Tcl_Namespace *childNamespace(Tcl_Namespace *ns, const char *name, size_t length) {
    char buffer[128];
    if (length >= sizeof buffer) {
        return nullptr;
    }
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    Tcl_HashEntry *h = Tcl_FindHashEntry(nsChildTable(ns), buffer);
    return h != nullptr ? static_cast<Tcl_Namespace *>(Tcl_GetHashValue(h)) : nullptr;
}

// Walks the components of a fully qualified name, each separated by
// exactly two colons, from the global namespace; *tail is set to the last
// component. False for a name of any other shape.
bool walkQualified(Tcl_Interp *interp, const char *name, size_t length, Tcl_Namespace **ns,
                   const char **tail) {
    if (length < 3 || name[0] != ':' || name[1] != ':' || name[2] == ':') {
        return false;
    }
    Tcl_Namespace *current = Tcl_GetGlobalNamespace(interp);
    const char *end = name + length;
    const char *start = name + 2;
    for (;;) {
        const char *p = start;
        while (p < end && *p != ':') {
            p++;
        }
        if (p == end) {
            *ns = current;
            *tail = start;
            return p > start;
        }
        // One colon inside a name, or three in a row: Tcl's own parsing.
        if (p + 1 >= end || p[1] != ':' || p == start || (p + 2 < end && p[2] == ':')) {
            return false;
        }
        current = childNamespace(current, start, static_cast<size_t>(p - start));
        if (current == nullptr) {
            *ns = nullptr;
            *tail = p + 2;
            return true;
        }
        start = p + 2;
    }
}

}  // namespace

Tcl_Namespace *findNamespaceQualified(Tcl_Interp *interp, const char *name, int length) {
    Tcl_Namespace *parent;
    const char *tail;
    if (walkQualified(interp, name, static_cast<size_t>(length), &parent, &tail)) {
        return parent != nullptr
                   ? childNamespace(parent, tail, static_cast<size_t>(name + length - tail))
                   : nullptr;
    }
    Tcl_DString copy;
    Tcl_DStringInit(&copy);
    Tcl_DStringAppend(&copy, name, length);
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, Tcl_DStringValue(&copy), nullptr, TCL_GLOBAL_ONLY);
    Tcl_DStringFree(&copy);
    return ns;
}

Tcl_Command findCommandQualified(Tcl_Interp *interp, const char *name) {
    // Resolvers see every lookup; without any, the tables answer.
    Interp *iPtr = asInterp(interp);
    Namespace *current = iPtr->varFramePtr != nullptr ? iPtr->varFramePtr->nsPtr : nullptr;
    Tcl_Namespace *ns;
    const char *tail;
    if (iPtr->resolverPtr == nullptr && (current == nullptr || current->cmdResProc == nullptr) &&
        walkQualified(interp, name, std::strlen(name), &ns, &tail)) {
        return ns != nullptr ? nsFindCommand(ns, tail) : nullptr;
    }
    return Tcl_FindCommand(interp, name, nullptr, 0);
}

Tcl_Command findCommandQualifiedIn(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name,
                                   const char *tail) {
    Interp *iPtr = asInterp(interp);
    Namespace *current = iPtr->varFramePtr != nullptr ? iPtr->varFramePtr->nsPtr : nullptr;
    if (iPtr->resolverPtr == nullptr && (current == nullptr || current->cmdResProc == nullptr)) {
        return nsFindCommand(ns, tail);
    }
    return Tcl_FindCommand(interp, name, nullptr, 0);
}

// ---------------------------------------------------------------------
// Shutdown and variable methods.

int getFrame(Tcl_Interp *interp, const char *level, Tcl_CallFrame **frame) {
    CallFrame *found = nullptr;
    int result = TclGetFrame(interp, level, &found);
    *frame = reinterpret_cast<Tcl_CallFrame *>(found);
    return result;
}

// ---------------------------------------------------------------------
// Introspection.

Proc *cmdProc(Tcl_Command cmd) {
    Command *c = asCmd(cmd);
    return c->objProc == TclGetObjInterpProc() ? static_cast<Proc *>(c->objClientData) : nullptr;
}

bool procIsEmptyCatchAll(Tcl_Command cmd, const char *allowedBody) {
    Command *c = asCmd(cmd);
    // Rename and delete traces do not see calls; execution traces do.
    if (c->objProc != TclGetObjInterpProc() || (c->flags & CMD_HAS_EXEC_TRACES)) {
        return false;
    }
    Proc *proc = static_cast<Proc *>(c->objClientData);
    CompiledLocal *first = proc != nullptr ? proc->firstLocalPtr : nullptr;
    if (proc == nullptr || proc->numArgs != 1 || first == nullptr || !(first->flags & VAR_IS_ARGS) ||
        proc->bodyPtr == nullptr) {
        return false;
    }
    int length;
    const char *body = Tcl_GetStringFromObj(proc->bodyPtr, &length);
    return length == 0 || (allowedBody != nullptr && std::strcmp(body, allowedBody) == 0);
}

bool enterNesting(Tcl_Interp *interp) {
    Interp *iPtr = asInterp(interp);
    if (iPtr->numLevels + 1 > iPtr->maxNestingDepth) {
        return false;
    }
    iPtr->numLevels++;
    return true;
}

void leaveNesting(Tcl_Interp *interp, int result, int objc, Tcl_Obj *const objv[]) {
    Interp *iPtr = asInterp(interp);
    iPtr->numLevels--;
    // What Tcl_EvalObjv adds to the error information of a failed command.
    if (result == TCL_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        Tcl_Obj *list = Tcl_NewListObj(objc, objv);
        Tcl_IncrRefCount(list);
        int length;
        const char *command = Tcl_GetStringFromObj(list, &length);
        Tcl_LogCommandInfo(interp, command, command, length);
        Tcl_DecrRefCount(list);
    }
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
}

bool nestingRoom(Tcl_Interp *interp, int levels) {
    Interp *iPtr = asInterp(interp);
    return iPtr->numLevels + levels < iPtr->maxNestingDepth;
}

void procArguments(Proc *proc, std::vector<ProcArgument> *args) {
    for (CompiledLocal *local = proc->firstLocalPtr; local != nullptr; local = local->nextPtr) {
        if (TclIsVarArgument(local)) {
            args->push_back(ProcArgument{local->name, local->defValuePtr});
        }
    }
}

Tcl_Obj *procBody(Proc *proc) { return proc->bodyPtr; }

void varTableNames(TclVarHashTable *table, std::vector<Tcl_Obj *> *names) {
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        names->push_back(h->key.objPtr);
    }
}

// ---------------------------------------------------------------------
// Namespace copying.

void collectCopiedVars(TclVarHashTable *table, std::vector<CopiedVar> *vars) {
    if (table == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&table->table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        Var *var = reinterpret_cast<Var *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry));
        if (TclIsVarUndefined(var) || TclIsVarLink(var)) {
            continue;
        }
        CopiedVar copied{h->key.objPtr, nullptr, {}};
        if (TclIsVarArray(var)) {
            collectScalarElements(var, &copied.elements);
        } else if (var->value.objPtr != nullptr) {
            copied.value = var->value.objPtr;
            Tcl_IncrRefCount(copied.value);
        } else {
            continue;
        }
        Tcl_IncrRefCount(copied.name);
        vars->push_back(std::move(copied));
    }
}

void releaseCopiedVars(std::vector<CopiedVar> *vars) {
    for (CopiedVar &v : *vars) {
        Tcl_DecrRefCount(v.name);
        if (v.value != nullptr) {
            Tcl_DecrRefCount(v.value);
        }
        for (Tcl_Obj *o : v.elements) {
            Tcl_DecrRefCount(o);
        }
    }
    vars->clear();
}

Proc *procOfCommand(Tcl_Command cmd) { return TclIsProc(asCmd(cmd)); }

}  // namespace tcla
