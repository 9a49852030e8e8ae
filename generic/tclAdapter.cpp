// tclAdapter.cpp --
//
// Accessors of Tcl 8.6's internal records. This is the only file that
// includes tclInt.h.

#include "tclAdapter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "memory.h"
#include "tclInt.h"

namespace tcla {

static inline Command *asCmd(Tcl_Command cmd) { return reinterpret_cast<Command *>(cmd); }
static inline Namespace *asNs(Tcl_Namespace *ns) { return reinterpret_cast<Namespace *>(ns); }
static inline CallFrame *asFrame(Tcl_CallFrame *f) { return reinterpret_cast<CallFrame *>(f); }
static inline Interp *asInterp(Tcl_Interp *interp) { return reinterpret_cast<Interp *>(interp); }

Tcl_ObjCmdProc *cmdObjProc(Tcl_Command cmd) { return asCmd(cmd)->objProc; }
ClientData cmdObjClientData(Tcl_Command cmd) { return asCmd(cmd)->objClientData; }
int cmdEpoch(Tcl_Command cmd) { return asCmd(cmd)->cmdEpoch; }
bool cmdIsDeleted(Tcl_Command cmd) {
    return (asCmd(cmd)->flags & (CMD_IS_DELETED | CMD_DEAD)) != 0;
}
Tcl_Namespace *cmdNamespace(Tcl_Command cmd) {
    return reinterpret_cast<Tcl_Namespace *>(asCmd(cmd)->nsPtr);
}
void cmdHold(Tcl_Command cmd) { asCmd(cmd)->refCount++; }
void cmdRelease(Tcl_Command cmd) { TclCleanupCommand(asCmd(cmd)); }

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

void verifyNameHash() {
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
    // Grow the table past its static buckets and check the lookups.
    char key[16];
    for (int i = 0; ok && i < 200; i++) {
        std::snprintf(key, sizeof key, "k%d", i);
        int isNew;
        Tcl_HashEntry *h = Tcl_CreateHashEntry(&table, key, &isNew);
        ok = reinterpret_cast<uintptr_t>(h->hash) == nameHash(key) &&
             table.buckets[nameHash(key) & static_cast<unsigned>(table.mask)] != nullptr;
    }
    Tcl_DeleteHashTable(&table);
    nameHashVerified = ok;
}

Tcl_Command nsFindCommandHashed(Tcl_Namespace *ns, const char *name, unsigned hash) {
    Tcl_HashTable *table = &asNs(ns)->cmdTable;
    if (!nameHashVerified) {
        Tcl_HashEntry *h = Tcl_FindHashEntry(table, name);
        return h != nullptr ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
    }
    for (Tcl_HashEntry *h = table->buckets[hash & static_cast<unsigned>(table->mask)]; h != nullptr;
         h = h->nextPtr) {
        if (reinterpret_cast<uintptr_t>(h->hash) == hash && std::strcmp(h->key.string, name) == 0) {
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
Tcl_Command frameProcCommand(Tcl_CallFrame *frame) {
    CallFrame *f = asFrame(frame);
    if (!(f->isProcCallFrame & FRAME_IS_PROC) || f->procPtr == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Tcl_Command>(f->procPtr->cmdPtr);
}
int frameObjc(Tcl_CallFrame *frame) { return asFrame(frame)->objc; }
Tcl_Obj *const *frameObjv(Tcl_CallFrame *frame) { return asFrame(frame)->objv; }

int interpFlags(Tcl_Interp *interp) { return asInterp(interp)->flags; }
void setInterpFlags(Tcl_Interp *interp, int flags) { asInterp(interp)->flags = flags; }
int interpDeletedFlag() { return DELETED; }

void popAllCallFrames(Tcl_Interp *interp) {
    Interp *iPtr = asInterp(interp);
    while (iPtr->framePtr != nullptr && iPtr->framePtr != iPtr->rootFramePtr &&
           iPtr->framePtr->level != 0) {
        Tcl_PopCallFrame(interp);
    }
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

}  // namespace tcla
