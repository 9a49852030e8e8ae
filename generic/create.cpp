// create.cpp --
//
// The record-level steps of creation. The creation methods (alloc,
// create, new, recreate) build on these.

#include "create.h"

#include <cstring>

#include "hierarchy.h"
#include "memory.h"
#include "namespaces.h"
#include "objects.h"
#include "records.h"
#include "tclAdapter.h"

static void clearDestroyMarks(Tcl_Interp *interp, SefraObject *obj) {
    SefraRuntimeState *rst = runtimeState(interp);
    for (SefraCallStackEntry *e = rst->callStack + 1; e <= rst->callStackTop; e++) {
        if (e->self == obj && e->destroyedCmd != nullptr) {
            tcla::cmdRelease(e->destroyedCmd);
            e->destroyedCmd = nullptr;
        }
    }
}

void initObjectRecord(SefraObject *obj, Tcl_Interp *interp, const char *name, SefraClass *cl) {
    obj->refCount++;
    clearDestroyMarks(interp, obj);
    obj->flags &= static_cast<uint16_t>(~SEFRA_DESTROYED);
    Tcl_Namespace *ns = nullptr;
    if (Tcl_FindNamespace(interp, name, nullptr, 0) != nullptr) {
        // A plain namespace of that name is adopted; the allocator has
        // checked already that it is not owned by the system.
        ns = adoptOrCreateNamespace(interp, name, obj);
    }
    obj->teardown = interp;
    obj->nsPtr = ns;
    obj->cl = cl;
    if (cl != nullptr) {
        int isNew;
        Tcl_CreateHashEntry(&cl->instances, reinterpret_cast<char *>(obj), &isNew);
    }
    obj->filterStack = nullptr;
    obj->mixinStack = nullptr;
}

void initClassRecord(SefraClass *cl, Tcl_Interp *interp, const char *nameWithoutColons) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_CallFrame frame;
    Tcl_Namespace *ns = nullptr;
    if (tcla::pushNamespaceFrame(interp, &frame, rst->classesNs)) {
        ns = adoptOrCreateClassNamespace(interp, nameWithoutColons, cl);
        tcla::popFrame(interp);
    }
    cl->object.flags |= SEFRA_IS_CLASS;
    cl->super = nullptr;
    cl->sub = nullptr;
    cl->nsPtr = ns;
    if (rst->theObject != nullptr) {
        linkSuperclass(cl, rst->theObject);
    }
    cl->color = 0;
    cl->order = nullptr;
    cl->parameters = nullptr;
    Tcl_InitHashTable(&cl->instances, TCL_ONE_WORD_KEYS);
    cl->opt = nullptr;
    cl->nonposArgsTable = nullptr;
}

// Gives the object of that name, if any, its namespace.
static void requireParentNamespace(Tcl_Interp *interp, const char *parent) {
    SefraObject *obj = objectOfCommand(Tcl_FindCommand(interp, parent, nullptr, TCL_GLOBAL_ONLY));
    if (obj != nullptr && obj->nsPtr == nullptr) {
        SefraRequireObjNamespace(interp, obj);
    }
}

bool checkParentNamespace(Tcl_Interp *interp, const char *name) {
    const char *last = nullptr;
    for (const char *p = name; (p = std::strstr(p, "::")) != nullptr; p += 2) {
        last = p;
        while (p[2] == ':') {
            p++;
            last = p;
        }
    }
    if (last == nullptr) {
        return true;
    }
    // Strip the separator and any extra colons before it.
    const char *end = last;
    while (end > name && end[-1] == ':') {
        end--;
    }
    if (end == name) {
        return true;
    }
    Tcl_DString parent;
    Tcl_DStringInit(&parent);
    Tcl_DStringAppend(&parent, name, static_cast<int>(end - name));
    const char *parentName = Tcl_DStringValue(&parent);
    bool exists = false;
    if (Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY) != nullptr) {
        requireParentNamespace(interp, parentName);
        exists = true;
    } else if (objectOfCommand(Tcl_FindCommand(interp, parentName, nullptr, TCL_GLOBAL_ONLY)) !=
               nullptr) {
        requireParentNamespace(interp, parentName);
        exists = true;
    } else {
        SefraRuntimeState *rst = runtimeState(interp);
        Tcl_Obj *parentObj = Tcl_NewStringObj(parentName, -1);
        Tcl_Obj *call[3] = {rst->theClass->object.cmdName, globalName(rst, kGnUnknownHook),
                            parentObj};
        Tcl_IncrRefCount(parentObj);
        if (Tcl_EvalObjv(interp, 3, call, 0) == TCL_OK) {
            requireParentNamespace(interp, parentName);
            exists = Tcl_FindNamespace(interp, parentName, nullptr, TCL_GLOBAL_ONLY) != nullptr;
        }
        Tcl_DecrRefCount(parentObj);
    }
    Tcl_DStringFree(&parent);
    return exists;
}

SefraObject *allocObjectRecord(Tcl_Interp *interp, const char *name, SefraClass *cl, bool isClass) {
    // A namespace of that name that the system owns cannot become this
    // object's; refuse before anything is made.
    Tcl_Namespace *existing = Tcl_FindNamespace(interp, name, nullptr, 0);
    if (existing != nullptr &&
        (tcla::nsDeleteProc(existing) != nullptr || tcla::nsClientData(existing) != nullptr)) {
        (void)adoptOrCreateNamespace(interp, name, nullptr);  // sets the message
        return nullptr;
    }
    SefraObject *obj = isClass ? &sefraNew<SefraClass>()->object : sefraNew<SefraObject>();
    if (!checkParentNamespace(interp, name)) {
        sefraFree(obj);
        return nullptr;
    }
    obj->id = Tcl_NRCreateCommand(interp, name, objectCmdProc, objectNRCmdProc, obj,
                                   isClass ? classDeleteProc : objectDeleteProc);
    initObjectRecord(obj, interp, name, cl);
    obj->cmdName = newObjectReference(obj, name, -1);
    Tcl_IncrRefCount(obj->cmdName);
    if (isClass) {
        initClassRecord(asClass(obj), interp, name + 2);
    }
    return obj;
}
