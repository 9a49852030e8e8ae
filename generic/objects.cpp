// objects.cpp --
//
// Object commands, the "SefraObject" Tcl type and name resolution.

#include "objects.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "checks.h"
#include "hooks.h"
#include "records.h"
#include "tclAdapter.h"

// ---------------------------------------------------------------------
// The object command.

// C callers reach the object command here; script calls go straight to
// the non-recursive procedure of dispatch, which Tcl holds.
int objectCmdProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return Tcl_NRCallObjProc(interp, sefraHooks.objectNRCmdProc, cd, objc, objv);
}

SefraClass *classOfToken(Tcl_Command cmd) {
    SefraObject *obj = liveObjectOfCommand(cmd);
    return obj != nullptr && isClassRecord(obj) ? asClass(obj) : nullptr;
}

SefraObject *liveObjectOfCommand(Tcl_Command cmd) {
    if (cmd != nullptr && tcla::cmdObjProc(cmd) == objectCmdProc && tcla::cmdEpoch(cmd) == 0) {
        return static_cast<SefraObject *>(tcla::cmdObjClientData(cmd));
    }
    return nullptr;
}

bool commandGoing(const SefraObject *obj) {
    return obj->id == nullptr || tcla::cmdIsDeleted(obj->id);
}

bool recordGone(const SefraObject *obj) {
    return obj->teardown == nullptr || (obj->flags & SEFRA_RELEASED) || commandGoing(obj);
}

SefraObject *objectOfCommand(Tcl_Command cmd) {
    if (cmd == nullptr) {
        return nullptr;
    }
    cmd = tcla::originalCommand(cmd);
    if (tcla::cmdObjProc(cmd) != objectCmdProc) {
        return nullptr;
    }
    return static_cast<SefraObject *>(tcla::cmdObjClientData(cmd));
}

// ---------------------------------------------------------------------
// The "SefraObject" Tcl type. The first internal pointer is the record,
// on which the value holds one refCount.

static void freeObjectRep(Tcl_Obj *value);
static void dupObjectRep(Tcl_Obj *src, Tcl_Obj *dup);
static void updateObjectString(Tcl_Obj *value);
static int setObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value);

const Tcl_ObjType sefraObjectType = {
    "SefraObject", freeObjectRep, dupObjectRep, updateObjectString, setObjectFromAny,
};

static inline SefraObject *repObject(Tcl_Obj *value) {
    return static_cast<SefraObject *>(value->internalRep.twoPtrValue.ptr1);
}

// Drops the value's reference on its record and leaves it untyped.
static void detachObjectRep(Tcl_Obj *value) {
    SefraObject *obj = repObject(value);
    if (obj != nullptr) {
        releaseObjectRecord(obj);
    }
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = nullptr;
}

static void freeObjectRep(Tcl_Obj *value) { detachObjectRep(value); }

void detachObjectName(SefraObject *obj) {
    Tcl_Obj *name = obj->cmdName;
    if (name != nullptr && name->typePtr == &sefraObjectType) {
        (void)Tcl_GetString(name);  // the string outlives the reference
        detachObjectRep(name);
    }
}

static void dupObjectRep(Tcl_Obj *src, Tcl_Obj *dup) {
    SefraObject *obj = repObject(src);
    dup->internalRep.twoPtrValue.ptr1 = obj;
    dup->internalRep.twoPtrValue.ptr2 = nullptr;
    if (obj != nullptr) {
        SEFRA_ASSERT(obj->refCount > 0);
        obj->refCount++;
    }
    dup->typePtr = src->typePtr;
}

static void setStringRep(Tcl_Obj *value, const char *bytes, int length) {
    value->bytes = Tcl_Alloc(static_cast<unsigned>(length) + 1);
    std::memcpy(value->bytes, bytes, static_cast<size_t>(length));
    value->bytes[length] = '\0';
    value->length = length;
}

static void updateObjectString(Tcl_Obj *value) {
    SefraObject *obj = repObject(value);
    if (obj == nullptr) {
        setStringRep(value, "", 0);
        return;
    }
    if ((obj->flags & SEFRA_DESTROYED) || obj->id == nullptr) {
        std::fputs("try to read string of deleted command\n", stderr);
        detachObjectRep(value);
        setStringRep(value, "", 0);
        return;
    }
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_Namespace *ns = tcla::cmdNamespace(obj->id);
    if (ns != nullptr && ns->parentPtr != nullptr) {
        Tcl_DStringAppend(&ds, ns->fullName, -1);
    }
    Tcl_DStringAppend(&ds, "::", 2);
    Tcl_DStringAppend(&ds, Tcl_GetCommandName(nullptr, obj->id), -1);
    setStringRep(value, Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
}

// Stores obj as value's internal representation, keeping the string.
static void bindObjectRep(Tcl_Obj *value, SefraObject *obj) {
    if (value->typePtr != nullptr && value->typePtr->freeIntRepProc != nullptr) {
        value->typePtr->freeIntRepProc(value);
    }
    obj->refCount++;
    value->internalRep.twoPtrValue.ptr1 = obj;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = &sefraObjectType;
}

static SefraObject *findObjectNamed(Tcl_Interp *interp, const char *name) {
    return objectOfCommand(Tcl_FindCommand(interp, name, nullptr, 0));
}

static int setObjectFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    const char *name = Tcl_GetString(value);
    SefraObject *obj;
    if (name[0] == ':' && name[1] == ':') {
        obj = findObjectNamed(interp, name);
    } else {
        Tcl_Namespace *ns = callingNamespace(interp);
        Tcl_Obj *qualified = qualifyName(interp, name, ns);
        Tcl_IncrRefCount(qualified);
        obj = findObjectNamed(interp, Tcl_GetString(qualified));
        Tcl_DecrRefCount(qualified);
        if (obj == nullptr) {
            Tcl_DString ds;
            Tcl_DStringInit(&ds);
            Tcl_DStringAppend(&ds, "::", 2);
            Tcl_DStringAppend(&ds, name, -1);
            obj = findObjectNamed(interp, Tcl_DStringValue(&ds));
            Tcl_DStringFree(&ds);
        }
    }
    if (obj == nullptr) {
        return TCL_ERROR;
    }
    bindObjectRep(value, obj);
    return TCL_OK;
}

void rebindObjectName(SefraObject *obj) {
    Tcl_Obj *name = obj->cmdName;
    if (name->typePtr != &sefraObjectType) {
        (void)Tcl_GetString(name);  // the string outlives the old type
        bindObjectRep(name, obj);
    }
}

Tcl_Obj *newObjectReference(SefraObject *obj, const char *name, int length) {
    Tcl_Obj *value = Tcl_NewStringObj(name, length);
    bindObjectRep(value, obj);
    return value;
}

// ---------------------------------------------------------------------
// From values and names to records.

// Threads look the types up concurrently: the slot is atomic, and every
// thread stores the same pointer.
const Tcl_ObjType *cachedTclType(const char *name, std::atomic<const Tcl_ObjType *> *slot) {
    const Tcl_ObjType *type = slot->load(std::memory_order_acquire);
    if (type == nullptr) {
        type = Tcl_GetObjType(name);
        slot->store(type, std::memory_order_release);
    }
    return type;
}

static const Tcl_ObjType *cmdNameType() {
    static std::atomic<const Tcl_ObjType *> type{nullptr};
    return cachedTclType("cmdName", &type);
}

// Resolves value to an object record: its cached reference while the
// record lives, a "cmdName" value naming an object command, else a fresh
// lookup of the name (which converts value to an object reference).
int objectFromValue(Tcl_Interp *interp, Tcl_Obj *value, SefraObject **out) {
    if (value->typePtr == &sefraObjectType) {
        if (out == nullptr) {
            return TCL_OK;
        }
        SefraObject *obj = repObject(value);
        if (obj != nullptr && !(obj->flags & SEFRA_RELEASED)) {
            *out = obj;
            return TCL_OK;
        }
        // The object it denoted is gone: look the name up again.
        detachObjectRep(value);
        if (setObjectFromAny(interp, value) != TCL_OK) {
            return TCL_ERROR;
        }
        *out = repObject(value);
        return TCL_OK;
    }
    if (value->typePtr != nullptr && value->typePtr == cmdNameType()) {
        SefraObject *obj = liveObjectOfCommand(Tcl_GetCommandFromObj(interp, value));
        if (obj != nullptr) {
            if (out != nullptr) {
                *out = obj;
            }
            return TCL_OK;
        }
    }
    if (setObjectFromAny(interp, value) != TCL_OK) {
        return TCL_ERROR;
    }
    if (out != nullptr) {
        *out = repObject(value);
    }
    return TCL_OK;
}

// Resolves value to a class record; with withUnknown a relative name is
// tried in the calling namespace first, and a failed lookup asks the
// auto-loading hook once before the last try.
int classFromValue(Tcl_Interp *interp, Tcl_Obj *value, SefraClass **out, bool withUnknown) {
    const char *name = Tcl_GetString(value);
    bool relative = !(name[0] == ':' && name[1] == ':');
    if (withUnknown && relative) {
        Tcl_Namespace *ns = callingNamespace(interp);
        SefraObject *obj =
            liveObjectOfCommand(tcla::originalCommand(Tcl_FindCommand(interp, name, ns, 0)));
        if (obj != nullptr && isClassRecord(obj)) {
            if (out != nullptr) {
                *out = asClass(obj);
            }
            return TCL_OK;
        }
    }
    SefraObject *obj = nullptr;
    int result = objectFromValue(interp, value, &obj);
    if (result == TCL_OK) {
        if (obj != nullptr && isClassRecord(obj)) {
            if (out != nullptr) {
                *out = asClass(obj);
            }
            return TCL_OK;
        }
        result = TCL_ERROR;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    // After ::sefra::finalize the root metaclass with its hook is gone.
    if (!withUnknown || rst->theClass == nullptr) {
        return result;
    }
    // Give the auto-loading hook a chance, then look once more. A hook
    // that asks for the very class it is loading (say, through unknown
    // creating an object whose parameter class is that class) is not asked
    // again: the class cannot be found that way.
    Tcl_Obj *fullName =
        relative ? qualifyName(interp, name, callingNamespace(interp)) : value;
    Tcl_IncrRefCount(fullName);
    static thread_local std::vector<std::pair<Tcl_Interp *, std::string>> loading;
    std::pair<Tcl_Interp *, std::string> key(interp, Tcl_GetString(fullName));
    for (const auto &k : loading) {
        if (k == key) {
            Tcl_DecrRefCount(fullName);
            return TCL_ERROR;
        }
    }
    loading.push_back(key);
    result = runAutoloadHook(interp, rst, fullName);
    for (auto it = loading.end(); it != loading.begin();) {
        if (*--it == key) {
            loading.erase(it);
            break;
        }
    }
    Tcl_DecrRefCount(fullName);
    if (result != TCL_OK) {
        return result;
    }
    return classFromValue(interp, value, out, false);
}

int runAutoloadHook(Tcl_Interp *interp, SefraRuntimeState *rst, Tcl_Obj *name) {
    // The system's own call: when a script has deleted the hook, the call
    // fails instead of reaching the class unknown, which would create an
    // object named "__unknown" (and ask for its parameter class again).
    SefraObject *root = &rst->theClass->object;
    Tcl_Obj *call[3] = {root->cmdName, globalName(rst, kGnUnknownHook), name};
    return sefraHooks.sendMethod(root, interp, 3, call, SEFRA_CM_NO_UNKNOWN);
}

// Frames are followed through their callers' variable frames: code run by
// uplevel names things relative to the frame it runs in, as Tcl does.
Tcl_Namespace *callingNamespace(Tcl_Interp *interp) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *bottom = rst->callStack;
    SefraCallStackEntry *top = rst->callStackTop;
    SefraCallStackEntry *found = nullptr;
    for (SefraCallStackEntry *e = top; e != bottom; e = e->below) {
        if (!(e->callType & SEFRA_CSC_CALL_IS_NEXT) && !(e->frameType & SEFRA_CSC_TYPE_INACTIVE)) {
            found = e;
            break;
        }
    }
    if (found != nullptr && found->currentFramePtr != nullptr) {
        if (found != top) {
            Tcl_CallFrame *above = found->above->currentFramePtr;
            if (above != nullptr && tcla::callerVarFrame(above) != nullptr) {
                return tcla::frameNamespace(tcla::callerVarFrame(above));
            }
        }
        Tcl_Namespace *ns = Tcl_GetCurrentNamespace(interp);
        Tcl_CallFrame *frame = tcla::callerVarFrame(found->currentFramePtr);
        while (ns == rst->sefraNs) {
            if (frame == nullptr) {
                ns = Tcl_GetGlobalNamespace(interp);
                break;
            }
            ns = tcla::frameNamespace(frame);
            frame = tcla::callerVarFrame(frame);
        }
        return ns;
    }
    if (top != bottom) {
        SefraCallStackEntry *first = bottom->above;
        if (first->currentFramePtr != nullptr) {
            Tcl_CallFrame *caller = tcla::callerVarFrame(first->currentFramePtr);
            return caller != nullptr ? tcla::frameNamespace(caller)
                                     : Tcl_GetGlobalNamespace(interp);
        }
    }
    return nullptr;
}

Tcl_Obj *qualifyName(Tcl_Interp *interp, const char *name, Tcl_Namespace *ns) {
    if (ns == nullptr) {
        ns = Tcl_GetCurrentNamespace(interp);
    }
    Tcl_Obj *result = Tcl_NewStringObj(ns->fullName, -1);
    if (!(ns->fullName[0] == ':' && ns->fullName[1] == ':' && ns->fullName[2] == '\0')) {
        Tcl_AppendToObj(result, "::", 2);
    }
    Tcl_AppendToObj(result, name, -1);
    return result;
}

// ---------------------------------------------------------------------
// Exported lookup.

extern "C" {

SefraObject *SefraGetObject(Tcl_Interp *interp, const char *name) {
    return objectOfCommand(Tcl_FindCommand(interp, name, nullptr, 0));
}

SefraClass *SefraGetClass(Tcl_Interp *interp, const char *name) {
    SefraObject *obj = SefraGetObject(interp, name);
    return (obj != nullptr && isClassRecord(obj)) ? asClass(obj) : nullptr;
}

SefraClass *SefraIsClass(Tcl_Interp *, ClientData cd) {
    SefraObject *obj = static_cast<SefraObject *>(cd);
    return (obj != nullptr && isClassRecord(obj)) ? asClass(obj) : nullptr;
}

}  // extern "C"
